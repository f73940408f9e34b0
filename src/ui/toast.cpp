#include "toast.h"

#include "palette.h"

#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

Toast::Toast(QWidget *parent)
    : QWidget(parent)
    , _a(
          0.0, [this] { update(); }, FADE_IN_MS)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, [this] { _a.to(0.0, FADE_OUT_MS); });
    hide();
}

QRect Toast::room_in(QSize parent, const QRect &clear)
{
    int right = parent.width() - SIDE_MARGIN;
    if (!clear.isEmpty())
        right = std::min(right, clear.left() - SIDE_MARGIN);
    return QRect(QPoint(SIDE_MARGIN, 0), QPoint(right - 1, parent.height() - 1));
}

QStringList Toast::lines_for(const QFont &font, const QString &text, int width)
{
    width = std::max(1, width);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    int rest = -1; // where the text past the last whole line starts, once there is more
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() == MAX_LINES - 1 && rest < 0)
            rest = line.textStart();
        lines << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    if (lines.size() > MAX_LINES) {
        lines.resize(MAX_LINES - 1);
        lines << QFontMetrics(font).elidedText(text.mid(rest), Qt::ElideMiddle, width);
    }
    // The blank a line ends on is no part of its width.
    for (QString &l : lines)
        while (!l.isEmpty() && l.back().isSpace())
            l.chop(1);
    return lines;
}

QSize Toast::size_for(const QFontMetrics &fm, const QStringList &lines)
{
    int widest = 0;
    for (const QString &l : lines)
        widest = std::max(widest, fm.horizontalAdvance(l));
    const int n = std::max(1, int(lines.size()));
    return QSize(widest + PAD_X, fm.height() + (n - 1) * fm.lineSpacing() + PAD_Y + SLIDE_ROOM);
}

QSize Toast::size_for(const QFontMetrics &fm, const QString &text)
{
    return size_for(fm, QStringList {text});
}

QPoint Toast::position_in(const QRect &room, QSize own)
{
    // Rounded down, so that a toast as wide as its room sits at its left edge.
    const int x = room.x() + static_cast<int>(std::floor((room.width() - own.width()) / 2.0));
    const int y = room.y() + room.height() - own.height() - BOTTOM_MARGIN;
    return QPoint(x, std::max(room.y(), y));
}

QRectF Toast::capsule_rect(QSize own, double a)
{
    return QRectF(0.5, (1.0 - a) * SLIDE + 0.5, own.width() - 1, own.height() - SLIDE_ROOM - 1);
}

void Toast::show_message(const QString &text, int ms)
{
    _text = text;
    QFont f = font();
    f.setPointSizeF(POINT_SIZE);
    setFont(f);
    reposition();
    show();
    raise();
    // From wherever the fade stands, so that a message replacing another does not flicker.
    _a.to(1.0, FADE_IN_MS);
    _timer.start(ms);
}

void Toast::keep_clear_of(std::function<QRect()> area)
{
    _clear = std::move(area);
}

void Toast::reposition()
{
    if (!parentWidget())
        return;
    const QRect room = room_in(parentWidget()->size(), _clear ? _clear() : QRect());
    _lines = lines_for(font(), _text, std::min(MAX_W, room.width()) - PAD_X);
    QSize own = size_for(fontMetrics(), _lines);
    // Where even a line of one letter does not fit, the capsule still keeps to its room.
    own.setWidth(std::min(own.width(), std::max(1, room.width())));
    resize(own);
    move(position_in(room, own));
}

void Toast::paintEvent(QPaintEvent *)
{
    const double a = _a.value();
    if (a < VISIBLE_MIN)
        return;

    // Shown over the picture, it is repainted with every frame beneath it.
    const QString shown = _lines.join(QLatin1Char('\n'));
    _look.paint(*this, look_of(a, shown), [&](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(std::min(1.0, a));
        const QRectF capsule = capsule_rect(size(), a);
        // Rounded as a one-line capsule, also when it holds more.
        const double r = std::min(capsule.height(), double(fontMetrics().height() + PAD_Y)) / 2;
        p.setPen(QPen(OUTLINE, 1.0));
        p.setBrush(FILL);
        p.drawRoundedRect(capsule, r, r);
        p.setPen(TEXT);
        p.drawText(capsule, Qt::AlignCenter, shown);
    });
}
