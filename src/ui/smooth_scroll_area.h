#pragma once

#include "video/tween.h"

#include <QPointer>
#include <QScrollArea>

class QWidget;

// Where a wheel turn sends the glide: `base` (the running glide's target, else the bar's value)
// moved against the vertical angle delta, 0.55 pixel per unit (66 per standard notch), clamped
// to the bar's range and truncated toward zero.
int scroll_glide_target(int base, int angle_delta_y, int minimum, int maximum);

// Which edges of the visible part of a page fade out: the top one when the page goes on above
// (the bar's `value` past its `minimum`), the bottom one when it goes on below.
struct PageFades
{
    bool top = false;
    bool bottom = false;
    bool operator==(const PageFades &) const = default;
};
PageFades page_fades(int value, int minimum, int maximum);

// A transparent scroll area whose wheel scrolling glides. Quick successive notches add up
// because each one aims from the running glide's target; once a glide ends, the bar's own value
// is the base again, so dragging the bar or setting its value is respected. A wheel turn with
// nothing to scroll is passed on to the parent. It takes no keyboard focus.
//
// Where the page goes on beyond the visible part, the page fades into what lies beneath the
// area over the last FADE_PX of that edge, so that a row cut there reads as more to come rather
// than as a sliver; the area lays the piece of `set_fade_beneath`'s widget over that band, more
// opaque toward the edge. Without such a widget nothing fades.
// Owned by its parent widget. GUI thread only. Positions in logical pixels.
class SmoothScrollArea : public QScrollArea
{
    Q_OBJECT

public:
    static constexpr int GLIDE_MS = 240;
    static constexpr double PIXELS_PER_DELTA = 0.55;
    static constexpr int FADE_PX = 24;

    explicit SmoothScrollArea(QWidget *parent = nullptr);

    // Stops a running glide and puts the page at `y` at once.
    void scroll_to(int y);

    // The widget that shows beneath the page (the glass it lies on), painted over the faded
    // bands; it must stay beneath the area, and it paints only where it is asked to.
    void set_fade_beneath(QWidget *beneath);
    PageFades fades() const;
    // The two bands' widgets, top then bottom, for tests.
    QWidget *top_fade() const { return _top_fade; }
    QWidget *bottom_fade() const { return _bottom_fade; }

    int target() const { return _target; }
    QVariantAnimation &glide() { return _glide.animation(); }

protected:
    void wheelEvent(QWheelEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    // The viewport narrows when the scroll bar comes, which the area's own size does not tell.
    bool viewportEvent(QEvent *e) override;

private:
    void _update_fades();

    int _target = 0;
    Tween _glide; // the bar's position while gliding; truncated onto the bar
    QPointer<QWidget> _beneath;
    QWidget *_top_fade;
    QWidget *_bottom_fade;
};
