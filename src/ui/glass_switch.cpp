#include "glass_switch.h"

#include "glass_paint.h"
#include "palette.h"

#include <QPainter>

QRectF switch_track_rect(QSize widget)
{
    const double i = GlassSwitch::TRACK_INSET;
    return QRectF(0, 0, widget.width(), widget.height()).adjusted(i, i, -i, -i);
}

QRectF switch_knob_rect(const QRectF &track, double t)
{
    const double inset = GlassSwitch::KNOB_INSET;
    const double d = track.height() - 2 * inset;
    // Not clamped: the knob swings past its ends with the curve.
    const double x = track.left() + inset + (track.width() - 2 * inset - d) * t;
    return QRectF(x, track.top() + inset, d, d);
}

QColor switch_track_color(double t)
{
    return _mix(GlassSwitch::TRACK_OFF, GREEN, t);
}

GlassSwitch::GlassSwitch(QWidget *parent)
    : QAbstractButton(parent)
    , _pos(
          0.0, [this] { update(); }, SLIDE_MS, QEasingCurve::OutBack)
{
    setCheckable(true);
    setFixedSize(WIDTH, HEIGHT);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void GlassSwitch::checkStateSet()
{
    QAbstractButton::checkStateSet();
    _slide_to_state();
}

void GlassSwitch::nextCheckState()
{
    QAbstractButton::nextCheckState();
    _slide_to_state();
}

void GlassSwitch::_slide_to_state()
{
    // setChecked reaches checkStateSet also when the state does not change; a knob already
    // there, or on its way there, is left alone rather than sent off on a fresh run.
    const double target = isChecked() ? 1.0 : 0.0;
    if (_pos.running() ? _pos.target() == target : _pos.value() == target)
        return;
    _pos.to(target);
}

void GlassSwitch::paintEvent(QPaintEvent *)
{
    const double t = _pos.value();
    _look.paint(*this, look_of(t), [&](QPainter &p) {
        const QRectF track = switch_track_rect(size());
        const QRectF knob = switch_knob_rect(track, t);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(switch_track_color(t));
        p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
        p.setBrush(SHADOW);
        p.drawEllipse(knob.translated(0, SHADOW_DY));
        p.setBrush(KNOB);
        p.drawEllipse(knob);
    });
}
