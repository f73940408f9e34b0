#include "glass_close_button.h"

#include "glass_paint.h"

#include <QPainter>

GlassCloseButton::GlassCloseButton(QWidget *parent)
    : QAbstractButton(parent)
    , _hover(
          0.0, [this] { update(); }, HOVER_MS)
{
    setFixedSize(SIZE, SIZE);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void GlassCloseButton::enterEvent(QEnterEvent *e)
{
    _hover.to(1.0);
    QAbstractButton::enterEvent(e);
}

void GlassCloseButton::leaveEvent(QEvent *e)
{
    _hover.to(0.0);
    QAbstractButton::leaveEvent(e);
}

void GlassCloseButton::paintEvent(QPaintEvent *)
{
    const double h = _hover.value();
    const QRectF r = QRectF(rect()).adjusted(INSET, INSET, -INSET, -INSET);
    const QPainterPath path = glass_path(r, r.width() / 2);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(path, QColor(255, 255, 255, fill_alpha(h)));
    paint_glass_edge(p, path, r, EDGE_STRENGTH);

    QColor cross = CROSS;
    cross.setAlpha(cross_alpha(h));
    QPen pen(cross, CROSS_WIDTH);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const QPointF c = r.center();
    const double d = CROSS_HALF;
    p.drawLine(QPointF(c.x() - d, c.y() - d), QPointF(c.x() + d, c.y() + d));
    p.drawLine(QPointF(c.x() - d, c.y() + d), QPointF(c.x() + d, c.y() - d));
}
