#pragma once

#include "common/card_frame.h"
#include "common/frame.h"
#include "common/monotonic_clock.h"
#include "display_pass.h"
#include "frame_ops.h"
#include "tween.h"

#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <cstdint>
#include <optional>

// Wraps a frame's pixels as a QImage without copying: a BGR frame as Format_BGR888, a display
// frame of B, G, R, 255 (CV_8UC4) as Format_RGB32. The caller keeps `bgr` alive for as long as
// the image is used.
QImage _qimage(const Frame &bgr);

// The window's central widget: the newest frame letterboxed over the whole widget, scaled once to
// device pixels (smoothly, or for pixel art by whole factors) and adjusted at display size; a black
// veil for the fades around a source change; and the blurred backdrop from which the glass surfaces
// are composed. GUI thread only.
//
// `_src` shares the capture worker's published frame, which nobody writes, in the card's own
// format: the passes decode a YUV frame on their way to the window's pixels. The display frame
// `_frame` is always a buffer of the view's own, B, G, R, 255 per pixel (Format_RGB32), which
// painting copies as it is; the one pass that makes it also scales or adjusts.
class VideoView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int BLUR_DIV = 8;
    static constexpr double BLUR_INTERVAL = 0.05; // seconds between frame-driven rebuilds

    explicit VideoView(QWidget *parent = nullptr, Clock clock = monotonic_now);

    void fade_out(int ms = 160);
    void fade_in(int ms = 550);
    void set_veil(double value);
    double veil() const { return _veil.value(); }
    const Tween &veil_tween() const { return _veil; }

    void set_adjust(int bright, double contrast, double sat);
    // How the picture is scaled; a change places and repaints the last frame at once by the new
    // rule, backdrop included.
    void set_scaling(Scaling s);
    Scaling scaling() const { return _scaling; }
    // A new picture. The blurred backdrop follows it, when the blur is on and the rebuild interval
    // has passed, at once or, with Backdrop::Later, at the caller's rebuild_backdrop_if_due():
    // the frame pump paints the picture first so that the rebuild is not in the frame's delay.
    enum class Backdrop { Now, Later };
    void set_frame(const CardFrame &src, Backdrop when = Backdrop::Now);
    void rebuild_backdrop_if_due();
    void clear_frame();

    // The blurred backdrop: a version that grows at every rebuild, clearing and switch-off, and
    // an image (sharing the view's buffer, valid until the next of those) or nothing.
    void set_blur(bool on);
    std::optional<QImage> backdrop() const;
    int64_t backdrop_version() const { return _backdrop_version; }

    // What is shown, for the window and for tests.
    const CardFrame &source_frame() const { return _src; }
    // The source as a BGR picture: decoded once per frame where it is YUV, when first asked for.
    const Frame &source_picture() const;
    // The display frame; for enlarged pictures and those shown as they are, made when first asked
    // for (painting writes those straight into the window where it can).
    const Frame &display_frame() const;
    QPointF image_pos() const { return _pos; }
    QRectF picture_geometry() const { return _geom; }

signals:
    void doubleClicked();
    void clicked();
    void activity();
    void resized();

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    void _rebuild_backdrop();
    // The scaling plan for a source of iw × ih shown as `b`, made again only when the sizes or
    // the interpolation change; whether the fused pass takes it.
    bool _fused_plan(int iw, int ih, const Letterbox &b);
    // The pending pass straight into the painter's image, when it paints on one the pass can
    // write (whether it did).
    bool _paint_into(QPainter &p, const QRegion &covered);
    // Where a child hides the view entirely (the open panel's glass), in the view's coordinates.
    QRegion _covered() const;

    Clock _clock;
    CardFrame _src;
    mutable Frame _src_bgr; // source_picture(), empty until asked for
    // The pass the current source still waits for: none once _frame holds it.
    enum class Pass { None, Full, Half, Scaled, Nearest };
    mutable Pass _pending = Pass::None;
    mutable Frame _frame;
    mutable QImage _image; // wraps _frame; replaced together with it
    int _dw = 0, _dh = 0; // the picture's size in device pixels
    double _dpr = 1.0;
    QPointF _pos;
    QRectF _geom;
    bool _whole_pixels = false; // _geom lies on whole pixels at ratio 1: paint() fills bars only
    AdjustTables _tables = make_adjust_tables(0, 1.0, 1.0);
    ScalePlan _plan;
    Scaling _scaling = Scaling::Smooth;
    NearestPlan _nearest; // Pixels' plan, made again only when the sizes change

    bool _blur_on = false;
    Frame _backdrop_buf;
    QImage _backdrop; // wraps _backdrop_buf; replaced together with it
    double _backdrop_t = 0.0;
    int64_t _backdrop_version = 0;

    Tween _veil;
};
