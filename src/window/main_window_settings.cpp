// The user's choices kept across starts, in the settings file.
#include "main_window.h"

#include "card_choices.h"
#include "frame_fit.h"
#include "intro/splash_overlay.h"
#include "mode_choices.h"
#include "settings_landed.h"
#include "settings_values.h"
#include "status_line.h"
#include "ui/glass_combo.h"
#include "ui/glass_segment.h"
#include "ui/glass_slider.h"
#include "ui/toast.h"
#include "window_place.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QSignalBlocker>

#include <utility>

namespace {

QString saved_text(const GlassSegment &s)
{
    return s.currentText();
}

// Both kinds of list answer the same calls; these reach them alike. A card shown as absent is
// saved by its own name, which finds it again.
QString current_text(const MainWindow::ListControl &c)
{
    return std::visit([](auto *w) { return saved_text(*w); }, c);
}

// Makes the entry labelled `text` current without its change signal; false when none is.
bool select_silently(const MainWindow::ListControl &c, const QString &text)
{
    return std::visit(
        [&](auto *w) {
            const int i = w->findText(text);
            if (i < 0)
                return false;
            const QSignalBlocker quiet(w);
            w->setCurrentIndex(i);
            return true;
        },
        c);
}

} // namespace

MainWindow::Persisted MainWindow::_persisted() const
{
    return {
        {
            {QStringLiteral("device"), cb_device},
            {QStringLiteral("resolution"), cb_res},
            {QStringLiteral("fps"), cb_fps},
            {QStringLiteral("codec"), cb_codec},
            {QStringLiteral("backend"), cb_backend},
            {QStringLiteral("colour_matrix"), cb_matrix},
            {QStringLiteral("colour_range"), cb_range},
            {QStringLiteral("scaling"), cb_scaling},
            {QStringLiteral("audio_in"), cb_in},
            {QStringLiteral("audio_out"), cb_out},
        },
        {
            {QStringLiteral("volume"), sl_vol},
            {QStringLiteral("audio_delay"), sl_delay},
            {QStringLiteral("brightness"), sl_bright},
            {QStringLiteral("contrast"), sl_contrast},
            {QStringLiteral("saturation"), sl_sat},
        },
    };
}

void MainWindow::_restore_settings()
{
    _restoring = true;
    const Persisted p = _persisted();
    // Lists quietly: the constructor applies the restored choices once, afterwards.
    for (const PersistedList &l : p.lists) {
        const std::optional<QString> text = read_text(*settings, l.key);
        if (!text || text->isEmpty() || select_silently(l.control, *text))
            continue;
        if (l.control == ListControl(cb_device) && *text != PATTERN_LABEL)
            _keep_absent_card(*text);
        else
            _keep_saved_mode(l.control, *text);
    }
    // Sliders aloud: their handlers carry the values to the audio pipe and the view before
    // anything starts. The slider clamps to its range.
    for (const PersistedSlider &s : p.sliders)
        if (const std::optional<int> v = read_int(*settings, s.key))
            s.slider->setValue(*v);
    // The view's own choice, which no later step of the start applies.
    _apply_scaling();
    _restore_place();
    _restoring = false;

    for (const PersistedList &l : p.lists)
        std::visit(
            [this](auto *w) {
                connect(w, &std::remove_pointer_t<decltype(w)>::currentIndexChanged, this,
                        &MainWindow::_schedule_save);
            },
            l.control);
    for (const PersistedSlider &s : p.sliders)
        connect(s.slider, &QSlider::valueChanged, this, &MainWindow::_schedule_save);
    // A failure said over the logo intro is gone before anyone reads it.
    connect(splash, &SplashOverlay::finished, this, [this] {
        if (std::exchange(_save_failure_held, false))
            _tell_save_failure();
    });
}

// A card chosen before and missing at this start stays the choice, shown absent: it is saved by
// its name as it was, and the worker opens it by that name as soon as it is plugged in.
void MainWindow::_keep_absent_card(const QString &name)
{
    DeviceList found;
    for (const CardEntry &e : cards_of(*cb_device).entries)
        if (e.index && !e.absent)
            found.push_back({*e.index, e.name});
    // No number of its own yet: the worker finds the card by its name alone.
    const CardChoices next = cards_after_reading(found, {-1, name.toStdString(), true});
    const QSignalBlocker quiet(cb_device);
    show_cards(*cb_device, next);
}

// A format, size or rate that the fixed lists lack may be one the card offers: it stands in its
// list until the card's own lists come, and the first opening asks the card for it.
void MainWindow::_keep_saved_mode(const ListControl &control, const QString &text)
{
    const auto keep = [&](auto *list, const QVariant &data) {
        const QSignalBlocker quiet(list);
        list->addItem(text, data);
        list->setCurrentIndex(list->count() - 1);
    };
    if (control == ListControl(cb_res)) {
        if (const std::optional<QSize> size = size_from_text(text))
            keep(cb_res, *size);
    } else if (control == ListControl(cb_fps)) {
        if (const std::optional<int> fps = rate_from_text(text))
            keep(cb_fps, *fps);
    } else if (control == ListControl(cb_codec)) {
        if (const std::optional<QString> format = format_from_text(text))
            keep(cb_codec, *format);
    }
}

// The window is kept as what a start gives back: the size of its content, and its position only
// where the platform tells it. Qt's saveGeometry mixes the frame with the content where the
// platform gives no frame position (Wayland with decorations drawn by the program), and a
// window restored from it shrank by its frame at every start.
void MainWindow::_restore_place()
{
    const QRect start = start_geometry(screen()->availableGeometry());
    const QRect screens = screen()->availableVirtualGeometry();
    const bool places = platform_places_windows(QGuiApplication::platformName());
    // Figures past any desktop are no place at all, and would overflow a rectangle's edges.
    const auto figure = [this](const char *key) -> std::optional<int> {
        const std::optional<int> v = read_int(*settings, QString::fromLatin1(key));
        constexpr int REACH = 1 << 24;
        return v && *v > -REACH && *v < REACH ? v : std::nullopt;
    };
    const std::optional<int> w = figure("window_width"), h = figure("window_height");
    const std::optional<int> x = figure("window_x"), y = figure("window_y");
    const QByteArray geometry = settings->value(QStringLiteral("geometry")).toByteArray();
    bool placed = false, sized = false;
    if (w && h) {
        // Without a position of its own the window is judged where a first start puts it.
        const bool at = places && x && y;
        const QRect g(at ? QPoint(*x, *y) : start.topLeft(), QSize(*w, *h));
        if (usable_window_geometry(g, screens, start.size())) {
            resize(g.size());
            sized = true;
            if (at)
                move(g.topLeft());
            placed = at;
        }
    } else if (!geometry.isEmpty()) {
        // A file of an earlier version. Tried on a stand-in first: a geometry that parses may
        // still hold a rectangle nobody can use, and the window keeps its start rather than take
        // it.
        QWidget probe;
        if (probe.restoreGeometry(geometry)
            && usable_window_geometry(probe.geometry(), screens, start.size())) {
            restoreGeometry(geometry);
            return;
        }
    }
    // Centred, as a first start is, when no place of its own was kept.
    if (places && !placed) {
        const QRect area = screen()->availableGeometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    if (read_bool(*settings, QStringLiteral("window_maximized")).value_or(false))
        setWindowState(windowState() | Qt::WindowMaximized);
    // The start size leaves the frame out, which is known only once the window is shown.
    if (!sized)
        new FrameFit(this, start.size());
}

void MainWindow::_save_place()
{
    // Full screen and a maximised window keep the plain window's size, the one Qt remembers
    // for leaving them (a resize just before is not lost), and its last saved place, so that
    // leaving them after the next start returns there.
    const bool plain = !isFullScreen() && !isMaximized();
    const QSize size = plain ? this->size() : normalGeometry().size();
    if (!size.isEmpty()) {
        settings->setValue(QStringLiteral("window_width"), size.width());
        settings->setValue(QStringLiteral("window_height"), size.height());
    }
    // Where the platform gives no position, one saved elsewhere (an X11 session on the same
    // file) stays for where it means something.
    const bool places = platform_places_windows(QGuiApplication::platformName());
    if (plain && places) {
        settings->setValue(QStringLiteral("window_x"), x());
        settings->setValue(QStringLiteral("window_y"), y());
    }
    if (!isFullScreen())
        settings->setValue(QStringLiteral("window_maximized"), isMaximized());
    // The earlier form too, which an earlier version reads alone and this one only without the
    // keys above: the same file then keeps the window's place for both. Not where the platform
    // gives no position, whose saveGeometry mixes the frame into the content; one written
    // elsewhere stays, as the place does. Qt keeps the normal rectangle of a maximised window.
    if (!isFullScreen() && places)
        settings->setValue(QStringLiteral("geometry"), saveGeometry());
    settings->setValue(QStringLiteral("fullscreen"), isFullScreen());
}

void MainWindow::_schedule_save()
{
    if (_restoring)
        return;
    ++_save_changes;
    _save_timer.start();
}

void MainWindow::_save_settings()
{
    const Persisted p = _persisted();
    for (const PersistedList &l : p.lists)
        settings->setValue(l.key, current_text(l.control));
    for (const PersistedSlider &s : p.sliders)
        settings->setValue(s.key, s.slider->value());
    _save_place();
    settings->sync();
    _report_save(settings_landed(*settings));
}

void MainWindow::_report_save(bool landed)
{
    _save_failed = !landed;
    if (landed || !TOASTS)
        return;
    // Said once the intro has gone, then again for a change made since, which is lost too; not
    // at every save that fails with nothing new in it.
    if (!splash->isHidden())
        _save_failure_held = true;
    else if (!_save_failure_told || _save_changes > *_save_failure_told)
        _tell_save_failure();
}

void MainWindow::_tell_save_failure()
{
    _save_failure_told = _save_changes;
    toast->show_message(settings_failure_text(settings->fileName()), FAILURE_TOAST_MS);
}
