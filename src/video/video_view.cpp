#include "video_view.h"

#include "capture/yuv_decode.h"
#include "display_pass.h"
#include "opaque_overlay.h"

#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>

#include <cmath>

QImage _qimage(const Frame &bgr)
{
    // B, G, R, 255 in memory is what Format_RGB32 holds: painted by a plain copy.
    const QImage::Format f = bgr.channels() == 4 ? QImage::Format_RGB32 : QImage::Format_BGR888;
    return QImage(bgr.data, bgr.cols, bgr.rows, static_cast<qsizetype>(bgr.step[0]), f);
}

VideoView::VideoView(QWidget *parent, Clock clock)
    : QWidget(parent), _clock(std::move(clock)), _veil(0.0, [this] { update(); })
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

void VideoView::fade_out(int ms)
{
    _veil.to(1.0, ms, QEasingCurve::OutCubic);
}

void VideoView::fade_in(int ms)
{
    _veil.to(0.0, ms, QEasingCurve::OutCubic);
}

void VideoView::set_veil(double value)
{
    _veil.set(value);
}

void VideoView::set_adjust(int bright, double contrast, double sat)
{
    _tables = make_adjust_tables(bright, contrast, sat);
    // A picture still to be made is made with the new tables, by a pass they can take.
    if (_pending != Pass::None)
        set_frame(_src, Backdrop::Later);
}

void VideoView::set_scaling(Scaling s)
{
    if (s == _scaling)
        return;
    _scaling = s;
    if (_src.empty())
        return;
    set_frame(_src, Backdrop::Later);
    // The glass shows the new picture's place now, not after the rebuild interval, which a
    // paused source would never reach.
    if (_blur_on)
        _rebuild_backdrop();
    update();
}

void VideoView::set_frame(const CardFrame &src, Backdrop when)
{
    const double dpr = devicePixelRatioF();
    const int pw = static_cast<int>(width() * dpr);
    const int ph = static_cast<int>(height() * dpr);
    if (pw < 3 || ph < 3)
        return;
    if (src.storage.data != _src.storage.data || src.format != _src.format)
        _src_bgr = Frame();
    _src = src;
    const int sw = src.width, sh = src.height;

    const bool pixels = _scaling == Scaling::Pixels;
    const Letterbox b = pixels ? pixel_letterbox(pw, ph, sw, sh) : letterbox(pw, ph, sw, sh);
    const bool resized = sw != b.dw || sh != b.dh;
    // One pass from the source to the layout painting copies, scaling and adjusting on the way;
    // exactly half the size (4K into 1080p) has a pass of its own, any other ratio the plan's.
    // Without the vector kernels, OpenCV scales and the pass adjusts. Pixels' nearest neighbour
    // is always the pass's own, with or without them.
    const bool nearest = pixels && resized;
    if (nearest
        && (_nearest.sw != sw || _nearest.sh != sh || _nearest.dw != b.dw || _nearest.dh != b.dh))
        _nearest = make_nearest_plan(sw, sh, b.dw, b.dh);
    const bool half = !pixels && _tables.simd && sw == 2 * b.dw && sh == 2 * b.dh;
    const bool scaled = !pixels && _tables.simd && !half && resized && _fused_plan(sw, sh, b);
    _image = QImage(); // never left wrapping a buffer that may be gone
    // The picture is made while painting, straight into the window's pixels where the painter
    // allows it (made here into a display frame that the paint copied, exact halves had taken a
    // seventh longer), else on demand into the display frame. Only what the library scales is
    // made here.
    _pending = nearest ? Pass::Nearest
        : half         ? Pass::Half
        : scaled       ? Pass::Scaled
        : !resized     ? Pass::Full
                       : Pass::None;
    if (_pending != Pass::None) {
        _frame = Frame();
    } else {
        // The last display frame is written over when nobody but the view holds it (a test or
        // a screenshot keeping it gets a new one instead).
        Frame spare = std::move(_frame);
        _frame = display_pass(scale_for_display(source_picture(), b), _tables, std::move(spare));
        _image = _qimage(_frame);
        _image.setDevicePixelRatio(dpr);
    }
    _pos = QPointF(b.x / dpr, b.y / dpr);
    _geom = QRectF(b.x / dpr, b.y / dpr, b.dw / dpr, b.dh / dpr);
    _dw = b.dw;
    _dh = b.dh;
    _dpr = dpr;
    _whole_pixels = _geom.toRect() == _geom && dpr == 1.0;

    if (when == Backdrop::Now)
        rebuild_backdrop_if_due();
}

const Frame &VideoView::source_picture() const
{
    if (_src_bgr.empty() && !_src.empty())
        _src_bgr = decode_frame(_src);
    return _src_bgr;
}

const Frame &VideoView::display_frame() const
{
    if (_pending != Pass::None) {
        _frame = _pending == Pass::Scaled ? display_pass_scaled(_src, _plan, _tables)
            : _pending == Pass::Half      ? display_pass_half(_src, _tables)
            : _pending == Pass::Nearest   ? display_pass_nearest(_src, _nearest, _tables)
                                          : display_pass(_src, _tables);
        _image = _qimage(_frame);
        _image.setDevicePixelRatio(_dpr);
        _pending = Pass::None;
    }
    return _frame;
}

bool VideoView::_paint_into(QPainter &p, const QRegion &covered)
{
    // Only a raster painter on an image of 4-byte pixels, not shared, whose transform is the
    // pixel ratio and a move to whole device pixels: what the backing store gives on every
    // platform with a raster window.
    QPaintEngine *engine = p.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice()
        || engine->paintDevice()->devType() != QInternal::Image)
        return false;
    auto *target = static_cast<QImage *>(engine->paintDevice());
    const QImage::Format f = target->format();
    if ((f != QImage::Format_RGB32 && f != QImage::Format_ARGB32_Premultiplied
         && f != QImage::Format_ARGB32)
        || !target->isDetached())
        return false;
    const QTransform t = p.deviceTransform();
    if (t.type() > QTransform::TxScale || std::abs(t.m11() - _dpr) > 1e-9
        || std::abs(t.m22() - _dpr) > 1e-9)
        return false;
    const QRectF exact = t.mapRect(_geom);
    const QRect picture = exact.toRect();
    if (std::abs(exact.left() - picture.left()) > 1e-6
        || std::abs(exact.top() - picture.top()) > 1e-6 || picture.width() != _dw
        || picture.height() != _dh)
        return false;

    // What this paint may change: the paint event's region, on the device already.
    const QRegion system = engine->systemClip();
    QRegion area = (system.isEmpty() ? QRegion(target->rect()) : system) & target->rect() & picture;
    if (p.hasClipping())
        area &= t.map(p.clipRegion());
    area -= t.map(covered);
    uchar *bits = target->bits();
    for (const QRect &r : area) {
        const DisplayArea to {bits + size_t(r.top()) * size_t(target->bytesPerLine())
                                  + size_t(r.left()) * 4,
                              size_t(target->bytesPerLine()),
                              r.left() - picture.left(),
                              r.top() - picture.top(),
                              r.right() + 1 - picture.left(),
                              r.bottom() + 1 - picture.top()};
        if (_pending == Pass::Scaled)
            display_pass_scaled_into(_src, _plan, _tables, to);
        else if (_pending == Pass::Half)
            display_pass_half_into(_src, _tables, to);
        else if (_pending == Pass::Nearest)
            display_pass_nearest_into(_src, _nearest, _tables, to);
        else
            display_pass_into(_src, _tables, to);
    }
    return true;
}

bool VideoView::_fused_plan(int iw, int ih, const Letterbox &b)
{
    const bool cubic = b.scale >= 1.0;
    if (_plan.sw != iw || _plan.sh != ih || _plan.dw != b.dw || _plan.dh != b.dh
        || _plan.cubic != cubic)
        _plan = make_scale_plan(iw, ih, b.dw, b.dh, cubic);
    return scale_plan_fused(_plan);
}

void VideoView::rebuild_backdrop_if_due()
{
    if (_blur_on && _clock() - _backdrop_t >= BLUR_INTERVAL)
        _rebuild_backdrop();
}

void VideoView::clear_frame()
{
    _pending = Pass::None;
    _src = CardFrame();
    _src_bgr = Frame();
    _image = QImage();
    _frame = Frame();
    _backdrop = QImage();
    _backdrop_buf = Frame();
    ++_backdrop_version;
    update();
}

void VideoView::set_blur(bool on)
{
    if (on == _blur_on)
        return;
    _blur_on = on;
    if (on) {
        _rebuild_backdrop();
    } else {
        _backdrop = QImage();
        _backdrop_buf = Frame();
        ++_backdrop_version;
    }
}

std::optional<QImage> VideoView::backdrop() const
{
    if (_backdrop.isNull())
        return std::nullopt;
    return _backdrop;
}

void VideoView::_rebuild_backdrop()
{
    if (_frame.empty() && _pending == Pass::None)
        return;
    // From the smaller of the source and the display frame: a 1080p source on a 4K screen is
    // reduced from its own 2 million pixels, not from the 8 million it is shown at, and adjusted
    // at thumb size as the display frame was. A picture made while painting has no display
    // frame to take it from.
    const bool from_source
        = !_src.empty() && (_pending != Pass::None || _src.pixels() < int64_t(_frame.total()));
    Frame buf = from_source
        ? build_backdrop(source_picture(), _geom, width(), height(), BLUR_DIV,
                         [this](const Frame &thumb) { return adjust_frame(thumb, _tables); })
        : build_backdrop(_frame, _geom, width(), height(), BLUR_DIV);
    _backdrop = QImage();
    _backdrop_buf = buf;
    _backdrop = _qimage(_backdrop_buf);
    _backdrop_t = _clock();
    ++_backdrop_version;
}

QRegion VideoView::_covered() const
{
    // The open settings panel's glass is opaque inside: with each new backdrop Qt repaints the
    // view beneath it first, and a 4K picture's column under the panel was made for nothing.
    QRegion covered;
    for (const QWidget *w : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (const auto *o = dynamic_cast<const OpaqueOverlay *>(w); o && w->isVisible())
            covered += o->opaque_region().translated(w->pos());
    return covered;
}

void VideoView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const bool picture = _pending != Pass::None || !_image.isNull();
    const QRegion covered = picture ? _covered() : QRegion();
    if (!picture || !_whole_pixels) {
        p.fillRect(rect(), Qt::black);
    } else {
        // The picture is opaque and lands on whole device pixels: only the bars need black,
        // which spares writing the picture's area twice.
        const QRegion bars = QRegion(rect()) - _geom.toRect() - covered;
        for (const QRect &r : bars)
            p.fillRect(r, Qt::black);
    }
    if (picture && (_pending == Pass::None || !_paint_into(p, covered))) {
        display_frame(); // made now if it was left to the paint
        p.save();
        if (!covered.isEmpty())
            p.setClipRegion(QRegion(rect()) - covered, Qt::IntersectClip);
        p.drawImage(_pos, _image);
        p.restore();
    }
    const double v = _veil.value();
    if (v > 0.003)
        p.fillRect(rect(), QColor(0, 0, 0, static_cast<int>(255 * std::min(1.0, v))));
}

void VideoView::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    if (!_src.empty())
        set_frame(_src);
    emit resized();
}

void VideoView::mouseMoveEvent(QMouseEvent *e)
{
    emit activity();
    QWidget::mouseMoveEvent(e);
}

void VideoView::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        emit clicked();
}

void VideoView::mouseDoubleClickEvent(QMouseEvent *)
{
    emit doubleClicked();
}
