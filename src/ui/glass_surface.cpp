#include "glass_surface.h"

#include "common/rounding.h"
#include "glass_paint.h"
#include "video/video_view.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QPainter>
#include <QWheelEvent>

#include <opencv2/core.hpp>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

QSize glass_image_size(QSize logical, double dpr)
{
    return QSize(std::max(1, round_even(logical.width() * dpr)),
                 std::max(1, round_even(logical.height() * dpr)));
}

QRectF glass_backdrop_source(QPoint offset, QSize size)
{
    constexpr double div = VideoView::BLUR_DIV;
    return QRectF(offset.x() / div, offset.y() / div, size.width() / div, size.height() / div);
}

std::optional<GlassBackdropDraw> glass_backdrop_draw(QPoint offset, QSize size, QSize backdrop_size)
{
    const QRectF source = glass_backdrop_source(offset, size);
    const QRectF cut = source.intersected(QRectF(QPointF(0, 0), QSizeF(backdrop_size)));
    if (cut.isEmpty())
        return std::nullopt;
    constexpr double div = VideoView::BLUR_DIV;
    const QRectF target((cut.left() - source.left()) * div, (cut.top() - source.top()) * div,
                        cut.width() * div, cut.height() * div);
    return GlassBackdropDraw {target, cut};
}

namespace {

const std::array<double, 256> &linear_light()
{
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t {};
        for (int i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            t[size_t(i)] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        }
        return t;
    }();
    return table;
}

// WCAG's weighting of the three channels' linear light.
inline double luminance(const std::array<double, 256> &lin, int r, int g, int b)
{
    return 0.2126 * lin[size_t(r)] + 0.7152 * lin[size_t(g)] + 0.0722 * lin[size_t(b)];
}

} // namespace

double relative_luminance(QRgb c)
{
    return luminance(linear_light(), qRed(c), qGreen(c), qBlue(c));
}

double contrast_ratio(QRgb a, QRgb b)
{
    const double la = relative_luminance(a);
    const double lb = relative_luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

namespace {

// `from` (CV_8UC4) sampled bilinear at (ax·x + bx, ay·y + by) for each pixel (x, y) of `into`, its
// edges repeated: what warpAffine gives for a scale and a shift, in two passes (across once per
// source row, then down per output row) at a fraction of its cost per pixel. Its weights are in
// 128ths of a pixel where warpAffine's are in 32nds: over a blurred backdrop the two differ by a
// unit at most. The rows across keep their 7 bits of fraction, so that one multiply-add of 16-bit
// pairs makes each value down, rounded once.
void enlarge_bilinear(const cv::Mat &from, cv::Mat &into, double ax, double bx, double ay,
                      double by)
{
    constexpr int BITS = 7, ONE = 1 << BITS, HALF = 1 << (2 * BITS - 1);
    const int w = into.cols, sw = from.cols, sh = from.rows;
    const auto tap = [](double at, int n, int &i0, int &i1) {
        const double fl = std::floor(at);
        int f = int(std::lround((at - fl) * ONE));
        int i = int(fl);
        if (f == ONE) {
            ++i;
            f = 0;
        }
        i0 = std::clamp(i, 0, n - 1);
        i1 = std::clamp(i + 1, 0, n - 1);
        return f;
    };
    const size_t n = static_cast<size_t>(w);
    std::vector<int> left(n), right(n), weight(n);
    for (size_t x = 0; x < n; ++x)
        weight[x] = tap(ax * double(x) + bx, sw, left[x], right[x]);
    // Two rows across, for the two source rows of the output row; each kept while it serves.
    const size_t values = 4 * n;
    std::vector<int16_t> rows(2 * values);
    int16_t *row[2] = {rows.data(), rows.data() + values};
    int held[2] = {-1, -1};
    const auto across = [&](int sy, int16_t *out) {
        const uint8_t *p = from.ptr<uint8_t>(sy);
        for (size_t x = 0; x < n; ++x) {
            const uint8_t *a = p + 4 * left[x], *b = p + 4 * right[x];
            const int f = weight[x];
            for (size_t c = 0; c < 4; ++c)
                out[4 * x + c] = int16_t(a[c] * (ONE - f) + b[c] * f);
        }
    };
    for (int y = 0; y < into.rows; ++y) {
        int r0, r1;
        const int f = tap(ay * y + by, sh, r0, r1);
        if (held[0] != r0 && held[1] == r0) {
            std::swap(row[0], row[1]);
            std::swap(held[0], held[1]);
        }
        if (held[0] != r0) {
            across(r0, row[0]);
            held[0] = r0;
        }
        if (held[1] != r1) {
            across(r1, row[1]);
            held[1] = r1;
        }
        const int16_t *a = row[0], *b = row[1];
        uint8_t *d = into.ptr<uint8_t>(y);
        size_t i = 0;
#if defined(__SSE2__) || defined(_M_X64)
        const __m128i wab = _mm_set1_epi32((ONE - f) | f << 16), half = _mm_set1_epi32(HALF);
        const auto down8 = [&](size_t at) {
            const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + at));
            const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + at));
            const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(va, vb), wab);
            const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(va, vb), wab);
            return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(lo, half), 2 * BITS),
                                   _mm_srai_epi32(_mm_add_epi32(hi, half), 2 * BITS));
        };
        for (; i + 16 <= values; i += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + i),
                             _mm_packus_epi16(down8(i), down8(i + 8)));
#endif
        for (; i < values; ++i)
            d[i] = uint8_t((a[i] * (ONE - f) + b[i] * f + HALF) >> (2 * BITS));
    }
}

} // namespace

GlassSurface::GlassSurface(QWidget *parent, double radius_, QColor tint, BackdropProvider backdrop,
                           VideoView *frame)
    : QWidget(parent), radius(radius_), _tint(tint), _backdrop(std::move(backdrop)), _frame(frame)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // A press on glass must never count as a press on the video beneath.
    setAttribute(Qt::WA_NoMousePropagation);
}

void GlassSurface::set_reveal(double value)
{
    _reveal = std::clamp(value, 0.0, 1.0);
    update();
}

int64_t GlassSurface::_version() const
{
    return (_frame && _backdrop) ? _frame->backdrop_version() : 0;
}

QPoint GlassSurface::_offset() const
{
    return _frame ? mapTo(_frame, QPoint(0, 0)) : QPoint(0, 0);
}

GlassCacheKey GlassSurface::_key() const
{
    const QPoint off = _offset();
    return GlassCacheKey {
        width(),
        height(),
        radius,
        {_tint.red(), _tint.green(), _tint.blue(), _tint.alpha()},
        off.x(),
        off.y(),
        _version(),
        devicePixelRatioF(),
        glass_texts_over(this),
    };
}

const GlassSurface::Layers &GlassSurface::_layers_for(const GlassCacheKey &key)
{
    // The key with what only the backdrop changes left out.
    GlassCacheKey shape = key;
    shape.offset_x = shape.offset_y = 0;
    shape.backdrop_version = 0;
    shape.texts.clear();
    if (_layers && _layers->shape == shape)
        return *_layers;

    const int w = key.width;
    const int h = key.height;
    const QSize size = glass_image_size(QSize(w, h), key.dpr);
    const QRectF glass = QRectF(0, 0, w, h).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath path = glass_path(glass, key.radius);
    const auto layer = [&](const auto &draw) {
        QImage img(size, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(key.dpr);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p);
        p.end();
        return img;
    };
    Layers l;
    l.shape = shape;
    // The tint and the edge light over nothing, cut to the outline (the outer half of the rim
    // stroke too): laid over the backdrop they give what painting them over it would.
    l.overlay = layer([&](QPainter &p) {
        p.setClipPath(path);
        p.fillPath(path, _tint);
        paint_glass_edge(p, path, glass, EDGE_STRENGTH);
    });
    l.tint = layer([&](QPainter &p) {
        p.setClipPath(path);
        p.fillPath(path, _tint);
    });
    // What of the backdrop shows through each pixel: the outline's coverage, less what the
    // overlay hides.
    const QImage coverage = layer([&](QPainter &p) { p.fillPath(path, Qt::white); });
    // Four times per pixel, one for each byte of the backdrop's pixel, its alpha included.
    l.keep = cv::Mat(size.height(), size.width(), CV_8UC4);
    for (int y = 0; y < size.height(); ++y) {
        const auto *o = reinterpret_cast<const QRgb *>(l.overlay.constScanLine(y));
        const auto *m = reinterpret_cast<const QRgb *>(coverage.constScanLine(y));
        auto *k = l.keep.ptr<uint8_t>(y);
        for (int x = 0; x < size.width(); ++x)
            std::fill_n(k + 4 * x, 4, uint8_t(((255 - qAlpha(o[x])) * qAlpha(m[x]) + 127) / 255));
    }
    _layers = std::move(l);
    return *_layers;
}

const QImage &GlassSurface::_composite()
{
    const GlassCacheKey key = _key();
    if (_cache && _cache_key == key)
        return *_cache;

    // The outline, the tint and the edge depend on the size alone: only the backdrop behind is
    // enlarged again when it changes, and laid under them in one pass. Painted through a rounded
    // clip, as at first, a 4K screen's panel cost some 30 ms a backdrop.
    const Layers &layers = _layers_for(key);
    const QSize size = layers.overlay.size();
    std::optional<QImage> backdrop;
    std::optional<GlassBackdropDraw> draw;
    // Without a frame the backdrop cannot be placed, so it is asked for but not drawn.
    if (_backdrop)
        backdrop = _backdrop();
    if (backdrop && _frame)
        draw = glass_backdrop_draw(QPoint(key.offset_x, key.offset_y), QSize(key.width, key.height),
                                   backdrop->size());
    if (!draw) {
        _cache = layers.overlay;
        _cache_key = key;
        _cache_opaque = false;
        return *_cache;
    }

    // Only the piece behind the surface is enlarged, with a pixel more on each side so that
    // smooth sampling at its edges reads the same neighbours.
    const QRect piece
        = draw->source.toAlignedRect().adjusted(-1, -1, 1, 1).intersected(backdrop->rect());
    const QImage behind = backdrop->copy(piece).convertToFormat(QImage::Format_RGB32);

    // Enlarged bilinear into the device pixels whose centres lie in the target, sampled at the
    // same points as a smooth drawImage of the source rectangle into the target.
    const double dpr = key.dpr;
    const QRectF target(draw->target.topLeft() * dpr, draw->target.size() * dpr);
    const auto first
        = [](double edge, int n) { return std::clamp(int(std::ceil(edge - 0.5)), 0, n); };
    const int x0 = first(target.left(), size.width()), x1 = first(target.right(), size.width());
    const int y0 = first(target.top(), size.height()), y1 = first(target.bottom(), size.height());
    _scaled.create(size.height(), size.width(), CV_8UC4);
    if (x0 > 0 || y0 > 0 || x1 < size.width() || y1 < size.height())
        _scaled.setTo(cv::Scalar::all(0));
    if (x1 > x0 && y1 > y0) {
        const cv::Mat from(behind.height(), behind.width(), CV_8UC4,
                           const_cast<uchar *>(behind.constBits()), size_t(behind.bytesPerLine()));
        const double ax = draw->source.width() / target.width();
        const double ay = draw->source.height() / target.height();
        const QPointF s0 = draw->source.topLeft() - QPointF(piece.topLeft());
        cv::Mat into = _scaled(cv::Rect(x0, y0, x1 - x0, y1 - y0));
        enlarge_bilinear(from, into, ax, s0.x() + (x0 + 0.5 - target.left()) * ax - 0.5, ay,
                         s0.y() + (y0 + 0.5 - target.top()) * ay - 0.5);
    }
    // Darker only where a text needs it, and only as far as it needs.
    GlassShade shade;
    if (!key.texts.empty()) {
        shade = glass_shade(
            size, key.texts,
            glass_text_scales(_scaled, layers.overlay, layers.tint, layers.keep, key.texts, dpr),
            dpr);
        glass_shade_backdrop(_scaled, shade);
    }

    // The last image is written over when nobody else holds it.
    QImage img
        = _cache && _cache->size() == size && _cache->isDetached() ? std::move(*_cache) : QImage();
    _cache.reset();
    if (img.isNull() || img.format() != QImage::Format_ARGB32_Premultiplied)
        img = QImage(size, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    // The overlay over the backdrop cut to the outline, o + b·keep premultiplied, byte by byte:
    // the enlarged backdrop is opaque where it lies and transparent elsewhere, so its alpha byte
    // gives the result's alpha by the same sum.
    const int bytes = 4 * size.width();
    for (int y = 0; y < size.height(); ++y) {
        const uint8_t *o = layers.overlay.constScanLine(y);
        const uint8_t *b = _scaled.ptr<uint8_t>(y);
        const uint8_t *k = layers.keep.ptr<uint8_t>(y);
        uint8_t *d = img.scanLine(y);
        for (int i = 0; i < bytes; ++i) {
            const unsigned v = unsigned(b[i]) * k[i];
            d[i] = uint8_t(o[i] + ((v + (v >> 8) + 0x80) >> 8));
        }
    }

    glass_shade_edge(img, shade, layers.overlay, layers.tint);

    _cache = std::move(img);
    _cache_key = key;
    _cache_opaque = x0 == 0 && y0 == 0 && x1 == size.width() && y1 == size.height();
    return *_cache;
}

QRegion GlassSurface::opaque_region()
{
    if (_reveal < 1.0)
        return {};
    _composite();
    if (!_cache_opaque)
        return {};
    // Clear of the corners' curves and of the outline's partly covered pixels.
    const int r = int(std::ceil(radius)) + 2;
    const QRect all = rect();
    return QRegion(all.adjusted(r, 2, -r, -2)) + QRegion(all.adjusted(2, r, -2, -r));
}

void GlassSurface::paintEvent(QPaintEvent *)
{
    const QImage &img = _composite();
    QPainter p(this);
    p.setOpacity(_reveal);
    p.drawImage(QPointF(0, 0), img);
}

void GlassSurface::wheelEvent(QWheelEvent *e)
{
    for (QWidget *up = parentWidget(); up; up = up->parentWidget()) {
        auto *area = qobject_cast<QAbstractScrollArea *>(up);
        if (!area)
            continue;
        QWidget *viewport = area->viewport();
        QWheelEvent turn(viewport->mapFromGlobal(e->globalPosition()), e->globalPosition(),
                         e->pixelDelta(), e->angleDelta(), e->buttons(), e->modifiers(), e->phase(),
                         e->inverted(), e->source(), e->pointingDevice());
        QCoreApplication::sendEvent(viewport, &turn);
        e->setAccepted(turn.isAccepted());
        return;
    }
    e->ignore();
}
