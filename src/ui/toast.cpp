#include "toast.h"

#include "palette.h"

#include <QPainter>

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

QSize Toast::size_for(const QFontMetrics &fm, const QString &text)
{
    return QSize(fm.horizontalAdvance(text) + PAD_X, fm.height() + PAD_Y + SLIDE_ROOM);
}

QPoint Toast::position_in(QSize parent, QSize own)
{
    // Rounded down, so that a toast wider than its parent overflows both sides alike.
    const int x = static_cast<int>(std::floor((parent.width() - own.width()) / 2.0));
    return QPoint(x, parent.height() - own.height() - BOTTOM_MARGIN);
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
    resize(size_for(fontMetrics(), text));
    reposition();
    show();
    raise();
    // From wherever the fade stands, so that a message replacing another does not flicker.
    _a.to(1.0, FADE_IN_MS);
    _timer.start(ms);
}

void Toast::reposition()
{
    if (parentWidget())
        move(position_in(parentWidget()->size(), size()));
}

void Toast::paintEvent(QPaintEvent *)
{
    const double a = _a.value();
    if (a < VISIBLE_MIN)
        return;

    // Shown over the picture, it is repainted with every frame beneath it.
    _look.paint(*this, look_of(a, _text), [&](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(std::min(1.0, a));
        const QRectF capsule = capsule_rect(size(), a);
        const double r = capsule.height() / 2;
        p.setPen(QPen(OUTLINE, 1.0));
        p.setBrush(FILL);
        p.drawRoundedRect(capsule, r, r);
        p.setPen(TEXT);
        p.drawText(capsule, Qt::AlignCenter, _text);
    });
}
