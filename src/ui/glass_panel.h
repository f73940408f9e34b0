#pragma once

#include "video/backdrop_provider.h"
#include "video/opaque_overlay.h"

#include <QRegion>
#include <QWidget>

class GlassSurface;
class VideoView;

// The settings panel's container: its glass background is a child surface kept beneath every
// control, so that a new backdrop repaints the glass without asking the controls to repaint, and
// so that the glass alone fades while the panel slides. The panel paints nothing itself.
//
// Owned by the video view, its parent, which is also the background's frame. GUI thread only.
class GlassPanel : public QWidget, public OpaqueOverlay
{
    Q_OBJECT

public:
    static constexpr double RADIUS = 30.0;
    static inline const QColor TINT {22, 24, 31, 120};

    GlassPanel(BackdropProvider backdrop_provider, VideoView *parent);

    // Opacity of the glass alone, 0.0 to 1.0; the controls stay opaque.
    void set_reveal(double value);
    // Repaints the glass background alone.
    void refresh_background();

    GlassSurface *background() const { return _bg; }
    // Where the panel's glass hides the view beneath it, in the panel's coordinates (see
    // GlassSurface::opaque_region); the view leaves its picture out there.
    QRegion opaque_region() const override;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    GlassSurface *_bg;
};
