#include "glass_info_button.h"

#include "glass_paint.h"

#include <QPainter>

GlassInfoButton::GlassInfoButton(QWidget *parent)
    : QAbstractButton(parent)
    , _hover(
          0.0, [this] { update(); }, HOVER_MS)
{
    setFixedSize(SIZE, SIZE);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QString::fromUtf8(TOOLTIP));
}

void GlassInfoButton::enterEvent(QEnterEvent *e)
{
    _hover.to(1.0);
    QAbstractButton::enterEvent(e);
}

void GlassInfoButton::leaveEvent(QEvent *e)
{
    _hover.to(0.0);
    QAbstractButton::leaveEvent(e);
}

void GlassInfoButton::paintEvent(QPaintEvent *)
{
    const double h = _hover.value();
    const QRectF r = QRectF(rect()).adjusted(INSET, INSET, -INSET, -INSET);
    const QPainterPath path = glass_path(r, r.width() / 2);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(path, QColor(255, 255, 255, fill_alpha(h)));
    paint_glass_edge(p, path, r, EDGE_STRENGTH);

    QColor glyph = GLYPH;
    glyph.setAlpha(glyph_alpha(h));
    p.setPen(Qt::NoPen);
    p.setBrush(glyph);
    const QPointF c = r.center();
    p.drawEllipse(QPointF(c.x(), c.y() + DOT_DY), DOT_RADIUS, DOT_RADIUS);
    p.drawRoundedRect(QRectF(c.x() + STEM_DX, c.y() + STEM_DY, STEM_W, STEM_H), STEM_RADIUS,
                      STEM_RADIUS);
}
