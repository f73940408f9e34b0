#pragma once

#include "glass_text.h"
#include "video/backdrop_provider.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRectF>
#include <QRegion>
#include <QSize>
#include <QWidget>

#include <opencv2/core.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class VideoView;

// What a composed glass image was made from; the image stays valid while all are equal: the
// surface's shape, its place over the backdrop, and the texts laid on it, which decide how dark
// it must be where they lie. Sizes and offsets in logical pixels, the offset measured in the
// video view's coordinates.
struct GlassCacheKey
{
    int width = 0;
    int height = 0;
    double radius = 0.0;
    std::array<int, 4> tint {}; // red, green, blue, alpha
    int offset_x = 0;
    int offset_y = 0;
    int64_t backdrop_version = 0;
    double dpr = 1.0;
    std::vector<GlassText> texts;

    bool operator==(const GlassCacheKey &) const = default;
};

// Size in device pixels of the composed image for a surface of `logical` size: each side at
// least 1, halves to even.
QSize glass_image_size(QSize logical, double dpr);

// Where the blurred backdrop is drawn from and to: the target rectangle in the surface's logical
// pixels and the source rectangle in the backdrop image's pixels (scaled down by the view's blur
// divisor). A source reaching past the backdrop is cut to the overlap and the target with it, at
// the same scale; nothing is drawn when they do not overlap.
struct GlassBackdropDraw
{
    QRectF target;
    QRectF source;
};
QRectF glass_backdrop_source(QPoint offset, QSize size);
std::optional<GlassBackdropDraw> glass_backdrop_draw(QPoint offset, QSize size,
                                                     QSize backdrop_size);

// WCAG's relative luminance of an sRGB colour (0 black to 1 white), and the contrast ratio of
// two colours (1 to 21).
double relative_luminance(QRgb c);
double contrast_ratio(QRgb a, QRgb b);

// Frosted glass: the part of the view's blurred backdrop lying behind the surface, darkened by a
// tint and lit by the glass edge. The picture is composed once into an image and only copied on
// later paints until its size, radius, tint, position in the view, backdrop version or pixel
// ratio changes, or the texts laid on it; the reveal (opacity) only changes how the image is
// copied. Under each text whose goal the plain glass would miss over a bright picture, the
// backdrop's light is scaled down, just as far as that text needs (glass_text_scales) and eased
// back around it: bright video keeps its colours and its movement behind the glass, only darker
// where a text lies, and over dark video the glass is the plain tint.
//
// Mouse events never travel on to its parents, except wheel turns, which go to the scroll area
// that holds the surface, so a card in a scrolled page scrolls it.
// Owned by its parent widget; `frame`, the video view, must be an ancestor and outlive it.
// GUI thread only. Logical pixels; reveal 0.0 to 1.0.
class GlassSurface : public QWidget
{
    Q_OBJECT

public:
    static constexpr double DEFAULT_RADIUS = 28.0;
    static inline const QColor DEFAULT_TINT {22, 24, 31, 120};
    static constexpr double EDGE_STRENGTH = 1.0;

    explicit GlassSurface(QWidget *parent = nullptr, double radius = DEFAULT_RADIUS,
                          QColor tint = DEFAULT_TINT, BackdropProvider backdrop = {},
                          VideoView *frame = nullptr);

    double radius;

    void set_reveal(double value);
    double reveal() const { return _reveal; }

    // Where the surface, as it will paint now, hides what lies beneath it entirely (fully
    // revealed, the backdrop behind all of it): its inside, away from the rounded corners and the
    // antialiased outline. Empty otherwise. Composes first when the key has changed.
    QRegion opaque_region();

    // The composed image, composed first when the key has changed.
    const QImage &_composite();
    int64_t _version() const;
    GlassCacheKey _key() const;

    const std::optional<QImage> &cache() const { return _cache; }
    const std::optional<GlassCacheKey> &cache_key() const { return _cache_key; }

protected:
    void paintEvent(QPaintEvent *e) override;
    // A wheel turn over the surface, or passed up to it by its contents, scrolls the scroll area
    // that holds it, if any: stopping the mouse's propagation stops the wheel's too.
    void wheelEvent(QWheelEvent *e) override;

private:
    QPoint _offset() const;
    // What does not change with the backdrop, for one size, radius, tint and pixel ratio: the
    // outline's coverage and the tint with the edge light.
    struct Layers
    {
        GlassCacheKey shape; // offset and backdrop version left at zero
        QImage overlay;
        QImage tint; // the tint alone, which the edge light lies over
        cv::Mat keep; // per byte of a device pixel, how much of the backdrop shows (0 to 255)
    };
    const Layers &_layers_for(const GlassCacheKey &key);

    QColor _tint;
    BackdropProvider _backdrop;
    VideoView *_frame;
    double _reveal = 1.0;
    std::optional<QImage> _cache;
    std::optional<GlassCacheKey> _cache_key;
    bool _cache_opaque = false; // the backdrop lies under all of the cached image
    std::optional<Layers> _layers;
    cv::Mat _scaled; // the enlarged backdrop, kept from one composition to the next
};
