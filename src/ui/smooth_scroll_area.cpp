#include "smooth_scroll_area.h"

#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

int scroll_glide_target(int base, int angle_delta_y, int minimum, int maximum)
{
    const double aim = base - angle_delta_y * SmoothScrollArea::PIXELS_PER_DELTA;
    return static_cast<int>(std::clamp(aim, double(minimum), double(maximum)));
}

SmoothScrollArea::SmoothScrollArea(QWidget *parent) : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);

    _anim.setDuration(GLIDE_MS);
    _anim.setEasingCurve(QEasingCurve::OutCubic);
    connect(&_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        if (!_retargeting)
            verticalScrollBar()->setValue(v.toInt());
    });
}

void SmoothScrollArea::wheelEvent(QWheelEvent *e)
{
    QScrollBar *bar = verticalScrollBar();
    if (bar->maximum() <= 0) {
        e->ignore();
        return;
    }
    const bool gliding = _anim.state() == QAbstractAnimation::Running;
    const int base = gliding ? _target : bar->value();
    _target = scroll_glide_target(base, e->angleDelta().y(), bar->minimum(), bar->maximum());

    // Changing the end points of a stopped animation re-evaluates it at its old time; those values
    // must not reach the bar, which stays where it is until the new glide moves it.
    _retargeting = true;
    _anim.stop();
    _anim.setStartValue(bar->value());
    _anim.setEndValue(_target);
    _anim.start();
    _retargeting = false;
    e->accept();
}
