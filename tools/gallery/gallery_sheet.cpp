#include "gallery_sheet.h"

#include "capture/test_pattern.h"
#include "ui/glass_panel.h"

#include <QApplication>
#include <QDir>
#include <QLabel>

#include <algorithm>

namespace {

// A moment of the pattern where its disc and colours are well inside the picture.
constexpr double PATTERN_T = 1.3;

} // namespace

GallerySheet::GallerySheet(const QString &title, QSize size, int columns, int cell_h)
    : _cell_h(cell_h)
{
    _view.resize(size);
    _view.set_blur(true);
    _view.set_frame(TestPattern(size.width(), size.height(), 30).render(PATTERN_T));

    _panel = new GlassPanel([this] { return _view.backdrop(); }, &_view);
    _panel->setGeometry(MARGIN, MARGIN, size.width() - 2 * MARGIN, size.height() - 2 * MARGIN);
    _cell_w = (_panel->width() - 2 * PAD) / columns;

    // The label colours and sizes of the settings panel, so that rows look as they will there.
    _view.setStyleSheet(QStringLiteral(
        "QLabel { color: rgba(255, 255, 255, 240); background: transparent; font-size: 13px; }"
        "QLabel#value { color: rgba(255, 255, 255, 150); font-size: 12px; }"
        "QLabel#caption { color: rgba(255, 255, 255, 150); font-size: 11px; }"
        // Straight on the picture no glass darkens what lies under a caption, and the pattern
        // runs to bright yellow and white: a dark backing keeps it legible on every colour.
        "QLabel#bareCaption { color: rgba(255, 255, 255, 235); background: rgba(18, 20, 27, 170);"
        " border-radius: 4px; padding: 1px 5px; font-size: 11px; }"
        "QLabel#sheetTitle { font-size: 15px; font-weight: 600; }"
        "QScrollArea { background: transparent; border: 0; }"
        "QScrollBar:vertical { width: 6px; background: transparent; margin: 6px 0; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 70); border-radius: 3px;"
        " min-height: 36px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; "
        "}"));
    auto *heading = new QLabel(title, _panel);
    heading->setObjectName(QStringLiteral("sheetTitle"));
    heading->move(PAD, 8);
}

QWidget *GallerySheet::page() const
{
    return _panel->isHidden() ? const_cast<VideoView *>(&_view) : static_cast<QWidget *>(_panel);
}

void GallerySheet::hide_panel()
{
    _panel->hide();
}

QPoint GallerySheet::place(QWidget *w, double column, int row, const QString &text)
{
    const QPoint cell(PAD + static_cast<int>(column * _cell_w), PAD + 22 + row * _cell_h);
    w->move(cell);
    QLabel *label = caption(text, cell, std::max(_cell_w - 8, w->width()));
    // Bottom-aligned at the foot of the cell, and never over the control it names.
    const int foot = cell.y() + _cell_h - 6 - std::max(CAPTION_H, label->height());
    label->move(cell.x(), std::max(foot, cell.y() + w->height() + 4));
    return cell;
}

QLabel *GallerySheet::caption(const QString &text, QPoint at, int room)
{
    auto *label = new QLabel(text, page());
    label->setObjectName(_panel->isHidden() ? QStringLiteral("bareCaption")
                                            : QStringLiteral("caption"));
    // The style sheet's font and padding count only once the label is polished.
    label->ensurePolished();
    const int natural = label->sizeHint().width();
    if (natural <= room) {
        label->setGeometry(at.x(), at.y(), natural,
                           std::max(CAPTION_H, label->sizeHint().height()));
    } else {
        label->setWordWrap(true);
        label->setGeometry(at.x(), at.y(), room, label->heightForWidth(room));
    }
    return label;
}

void GallerySheet::settle()
{
    _view.show();
    // Layouts and pending resizes settle in one turn of the loop; nothing here animates.
    QApplication::processEvents();
}

bool GallerySheet::save(const QString &folder, const QString &name)
{
    settle();
    return _view.grab().save(QDir(folder).filePath(name));
}
