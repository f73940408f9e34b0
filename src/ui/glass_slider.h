#pragma once

#include "video/tween.h"

#include <QSlider>

// Value of a slider `width` pixels wide, ranging `minimum` to `maximum`, for the horizontal
// position `x` (logical pixels inside the slider): the nearest value, the ends of the track
// giving the range's ends.
int slider_value_at(int width, int minimum, int maximum, double x);
// Horizontal centre of the knob (logical pixels, fractional) for `value`.
double slider_knob_x(int width, int minimum, int maximum, int value);

// A horizontal slider painted as a thin white track with a round white knob that grows while
// hovered or dragged; a double-click with any button restores the default value.
// Owned by its parent widget; GUI thread only. Range and value are the base slider's (integers);
// `_grow` runs from 0.0 (rest) to 1.0 (hovered or pressed).
class GlassSlider : public QSlider
{
    Q_OBJECT

public:
    static constexpr int PAD = 9; // free at each end of the track, so that the knob fits
    static constexpr int HEIGHT = 22;
    static constexpr int GROW_MS = 140;

    static constexpr double TRACK_H = 4.0;
    static constexpr double TRACK_RADIUS = 2.0;
    static constexpr int TRACK_ALPHA = 56;
    static constexpr int FILL_ALPHA = 235;
    static constexpr double KNOB_RADIUS = 7.0;
    static constexpr double KNOB_GROWTH = 1.5; // added to the radius at full emphasis
    static constexpr double SHADOW_DY = 1.0;
    static constexpr int SHADOW_ALPHA = 70;

    explicit GlassSlider(int default_value = 0, QWidget *parent = nullptr);

    int default_value() const { return _default; }
    int _value_at(double x) const;

    // The knob's emphasis, for tests and the widget gallery.
    Tween &grow() { return _grow; }
    bool dragging() const { return _dragging; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int _default;
    bool _dragging = false;
    Tween _grow;
};
