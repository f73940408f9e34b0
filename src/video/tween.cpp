#include "tween.h"

#include <QSignalBlocker>

Tween::Tween(double value, std::function<void()> on_change, int duration_ms, QEasingCurve curve)
    : _value(value), _on_change(std::move(on_change)), _anim(std::make_unique<QVariantAnimation>())
{
    _anim->setDuration(duration_ms);
    _anim->setEasingCurve(curve);
    QObject::connect(_anim.get(), &QVariantAnimation::valueChanged, [this](const QVariant &v) {
        _value = v.toDouble();
        if (_on_change)
            _on_change();
    });
}

Tween::~Tween()
{
    _anim->disconnect();
    _anim->stop();
}

void Tween::to(double target, std::optional<int> duration_ms, std::optional<QEasingCurve> curve)
{
    // Reconfiguring a stopped animation makes it report values of its old course (a new duration
    // re-evaluates the old interval at the old time); none of those may reach the value.
    {
        const QSignalBlocker quiet(_anim.get());
        _anim->stop();
        if (duration_ms)
            _anim->setDuration(*duration_ms);
        if (curve)
            _anim->setEasingCurve(*curve);
        _anim->setStartValue(_value);
        _anim->setEndValue(target);
    }
    _anim->start();
}

void Tween::set(double v)
{
    _anim->stop();
    _value = v;
    if (_on_change)
        _on_change();
}

bool Tween::running() const
{
    return _anim->state() == QAbstractAnimation::Running;
}

int Tween::duration_ms() const
{
    return _anim->duration();
}

double Tween::target() const
{
    return _anim->endValue().toDouble();
}
