#include "glass_button.h"

#include "glass_paint.h"
#include "palette.h"

#include <QPainter>

#include <cmath>

QColor glass_button_fill(bool primary, double hover)
{
    if (primary)
        return _mix(ACCENT, QColor(255, 255, 255), GlassButton::PRIMARY_HOVER_WHITE * hover);
    return QColor(255, 255, 255,
                  static_cast<int>(GlassButton::SECONDARY_ALPHA
                                   + GlassButton::SECONDARY_HOVER_ALPHA * hover));
}

double glass_button_scale(double press)
{
    return 1.0 - GlassButton::PRESS_SHRINK * press;
}

QPointF glass_button_label_origin(QSize size, const QFontMetricsF &metrics, const QString &text)
{
    const double x = (size.width() - metrics.horizontalAdvance(text)) / 2.0;
    const double baseline
        = (size.height() - (metrics.ascent() + metrics.descent())) / 2.0 + metrics.ascent();
    return QPointF(std::round(x), std::round(baseline));
}

GlassButton::GlassButton(const QString &text, bool primary, QWidget *parent)
    : QPushButton(text, parent)
    , _primary(primary)
    , _hover(
          0.0, [this] { update(); }, HOVER_MS)
    , _press(
          0.0, [this] { update(); }, PRESS_MS)
{
    setFixedHeight(HEIGHT);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void GlassButton::enterEvent(QEnterEvent *e)
{
    _hover.to(1.0);
    QPushButton::enterEvent(e);
}

void GlassButton::leaveEvent(QEvent *e)
{
    _hover.to(0.0);
    // A pointer that leaves while held gives the button back its size without a release.
    _press.to(0.0);
    QPushButton::leaveEvent(e);
}

void GlassButton::mousePressEvent(QMouseEvent *e)
{
    _press.to(1.0);
    QPushButton::mousePressEvent(e);
}

void GlassButton::mouseReleaseEvent(QMouseEvent *e)
{
    _press.to(0.0);
    QPushButton::mouseReleaseEvent(e);
}

void GlassButton::paintEvent(QPaintEvent *)
{
    const double h = _hover.value();
    _look.paint(*this, look_of(h, _press.value(), _primary, text()),
                [&](QPainter &p) { _draw(p, h); });
}

void GlassButton::_draw(QPainter &p, double h) const
{
    p.setRenderHint(QPainter::Antialiasing);

    // Everything, text included, shrinks about the centre.
    const double s = glass_button_scale(_press.value());
    const QPointF c = QRectF(rect()).center();
    p.translate(c);
    p.scale(s, s);
    p.translate(-c);

    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath path = glass_path(r, r.height() / 2);
    p.fillPath(path, glass_button_fill(_primary, h));
    paint_glass_edge(p, path, r, _primary ? PRIMARY_EDGE : SECONDARY_EDGE);

    // Text drawn unscaled is snapped to whole pixels, text under the shrink is not; laid out in a
    // rectangle, the pressed label would land up to a pixel away from the resting one. One
    // rounded origin for both keeps the shrink to what the transform does to it.
    p.setPen(_primary ? PRIMARY_TEXT : TEXT);
    p.drawText(glass_button_label_origin(size(), QFontMetricsF(font(), this), text()), text());
}
