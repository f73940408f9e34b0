#pragma once

#include <QEasingCurve>
#include <QVariantAnimation>

#include <functional>
#include <memory>
#include <optional>

// An animated real value owned by the widget it animates. After every change the callback runs
// (usually the widget's update()). GUI thread only.
class Tween
{
public:
    explicit Tween(double value = 0.0, std::function<void()> on_change = {}, int duration_ms = 160,
                   QEasingCurve curve = QEasingCurve::OutCubic);
    ~Tween();

    Tween(const Tween &) = delete;
    Tween &operator=(const Tween &) = delete;

    double value() const { return _value; }
    // Animates from the current value to `target`, also when they are equal. A duration or curve
    // given here stays for later calls.
    void to(double target, std::optional<int> duration_ms = {},
            std::optional<QEasingCurve> curve = {});
    // Stops any animation and jumps to v.
    void set(double v);

    bool running() const;
    int duration_ms() const;
    // Where the last to() heads; meaningful while running().
    double target() const;
    QVariantAnimation &animation() { return *_anim; }
    const QVariantAnimation &animation() const { return *_anim; }

private:
    double _value;
    std::function<void()> _on_change;
    std::unique_ptr<QVariantAnimation> _anim;
};
