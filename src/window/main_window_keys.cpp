// Keyboard shortcuts, full screen with a pointer that hides itself, and screenshots.
#include "main_window.h"

#include "legal/legal_overlay.h"
#include "screenshot_file.h"
#include "status_line.h"
#include "ui/glass_switch.h"

#include <QKeySequence>
#include <QShortcut>

void MainWindow::_bind_keys()
{
    const std::pair<const char *, std::function<void()>> keys[] = {
        {"F11", [this] { toggle_fullscreen(); }},
        {"Tab", [this] { toggle_panel(); }},
        {"H", [this] { toggle_panel(); }},
        {"F12", [this] { screenshot(); }},
        {"M", [this] { cb_mute->setChecked(!cb_mute->isChecked()); }},
        {"Esc", [this] { _on_escape(); }},
    };
    for (const auto &[key, action] : keys) {
        auto *s = new QShortcut(QKeySequence(QString::fromLatin1(key)), this);
        connect(s, &QShortcut::activated, this, action);
        _shortcuts.push_back(s);
    }
}

void MainWindow::_on_escape()
{
    // One press undoes one thing, the topmost first.
    if (legal->isVisible())
        legal->hide();
    else if (isFullScreen())
        _leave_fullscreen();
    else if (panel_open)
        toggle_panel();
}

void MainWindow::toggle_fullscreen()
{
    if (isFullScreen())
        _leave_fullscreen();
    else
        showFullScreen();
}

void MainWindow::_leave_fullscreen()
{
    if (!isFullScreen())
        return;
    idle.stop();
    unsetCursor();
    showNormal();
}

void MainWindow::_on_activity()
{
    unsetCursor();
    if (isFullScreen())
        idle.start();
}

void MainWindow::_hide_cursor()
{
    if (isFullScreen() && !panel_open)
        setCursor(Qt::BlankCursor);
}

void MainWindow::screenshot()
{
    if (_last_raw.empty())
        return;
    const std::optional<QByteArray> png = encode_png(_last_raw);
    if (!png)
        return;
    const std::optional<QString> name
        = write_new_file(screenshot_folder(), screenshot_name(_local_now()), *png);
    if (!name)
        return;
    _flash(QStringLiteral("Capture enregistrée : ") + *name);
    _toast(QStringLiteral("Capture enregistrée"));
}
