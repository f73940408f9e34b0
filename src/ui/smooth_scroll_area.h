#pragma once

#include "video/tween.h"

#include <QScrollArea>

// Where a wheel turn sends the glide: `base` (the running glide's target, else the bar's value)
// moved against the vertical angle delta, 0.55 pixel per unit (66 per standard notch), clamped
// to the bar's range and truncated toward zero.
int scroll_glide_target(int base, int angle_delta_y, int minimum, int maximum);

// A transparent scroll area whose wheel scrolling glides. Quick successive notches add up
// because each one aims from the running glide's target; once a glide ends, the bar's own value
// is the base again, so dragging the bar or setting its value is respected. A wheel turn with
// nothing to scroll is passed on to the parent. It takes no keyboard focus.
// Owned by its parent widget. GUI thread only. Positions in logical pixels.
class SmoothScrollArea : public QScrollArea
{
    Q_OBJECT

public:
    static constexpr int GLIDE_MS = 240;
    static constexpr double PIXELS_PER_DELTA = 0.55;

    explicit SmoothScrollArea(QWidget *parent = nullptr);

    // Stops a running glide and puts the page at `y` at once.
    void scroll_to(int y);

    int target() const { return _target; }
    QVariantAnimation &glide() { return _glide.animation(); }

protected:
    void wheelEvent(QWheelEvent *e) override;

private:
    int _target = 0;
    Tween _glide; // the bar's position while gliding; truncated onto the bar
};
