#pragma once

#include "common/frame.h"

#include <QRectF>

#include <array>
#include <functional>
#include <optional>

// Picture operations of the video view, as plain functions over frames so that they can be
// tested by their pixels. None of them writes into its input.

using Lut = std::array<unsigned char, 256>;

// Where a picture of iw × ih goes, letterboxed and centred, in an area of pw × ph (all in the
// same pixels): scaled size dw × dh (halves to even, at least 1) and top-left corner x, y.
struct Letterbox
{
    int x = 0, y = 0, dw = 0, dh = 0;
    double scale = 1.0;
};
Letterbox letterbox(int pw, int ph, int iw, int ih);

// How the view scales its picture: Smooth as letterbox() places it, filtered (bilinear below 1,
// bicubic from 1); Pixels, for pixel-art consoles, by the largest whole factor that fits,
// unfiltered, and by nearest neighbour where not even 1 fits.
enum class Scaling { Smooth, Pixels };

// Where Pixels places a picture of iw × ih in an area of pw × ph: iw·k × ih·k for the largest
// whole k ≥ 1 that fits (`scale` k), centred with the halves of odd leftovers to even; where the
// area is smaller than the picture, as letterbox() places it.
Letterbox pixel_letterbox(int pw, int ph, int iw, int ih);

// `img` resized to the letterbox's size: bilinear when shrinking, bicubic when enlarging. Returns
// `img` itself (shared) when the sizes already match.
Frame scale_for_display(const Frame &img, const Letterbox &b);

// Brightness −100..100 and contrast around mid-grey 128; no table when both are neutral.
std::optional<Lut> make_lut(int bright, double contrast);

// Lookup, then saturation blend with the picture's own grey. Returns `img` itself (shared) when
// neither applies, a new frame otherwise.
Frame apply_adjust(const Frame &img, const std::optional<Lut> &lut, double sat);

// Size of the blurred backdrop for a view of w × h logical pixels: an eighth, at least 2 × 2.
struct BackdropSize
{
    int w = 2, h = 2;
};
BackdropSize backdrop_size(int view_w, int view_h, int div = 8);

// `display` (BGR, or B, G, R, 255) reduced to tw × th BGR by area averaging (INTER_AREA), by one
// pass of its own when the reduction is by whole factors.
Frame backdrop_thumb(const Frame &display, int tw, int th);

// The blurred, slightly brightened backdrop of a view of view_w × view_h logical pixels in which
// `display` (device pixels) is shown over the logical rectangle `geom`; the bars stay black.
// `picture` may also be any frame that stands for the displayed one, such as the source frame
// when it has fewer pixels: its thumb then goes through `adjust` (the display's adjustments)
// before it is blurred, so that the cost follows the smaller of the two frames, never the screen.
Frame build_backdrop(const Frame &picture, const QRectF &geom, int view_w, int view_h, int div = 8,
                     const std::function<Frame(const Frame &)> &adjust = {});
