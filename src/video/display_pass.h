#pragma once

#include "common/card_frame.h"
#include "common/frame.h"
#include "display_kernels.h"
#include "frame_ops.h"
#include "scale_plan.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// The display frame in one pass: a BGR frame (already at display size) becomes B, G, R, 255 per
// pixel (CV_8UC4, what QImage::Format_RGB32 holds on a little-endian machine, so that painting
// copies it as it is), with the brightness/contrast lookup and the saturation blend applied on
// the way. The result equals, byte for byte, what the lookup and the blend give through OpenCV
// (`apply_adjust`: LUT, then addWeighted against the BGR2GRAY grey of the looked-up picture)
// with a fourth byte of 255 added: the blend comes from a table that addWeighted itself fills for
// every pair of value and grey, and the grey is BGR2GRAY's fixed-point sum.
//
// Plain data and functions; the tables are built on the GUI thread by the view and only read
// while a pass runs, on OpenCV's worker threads too.

// Everything one adjustment setting needs per pixel.
struct AdjustTables
{
    bool lookup = false; // brightness or contrast moved
    bool blend = false; // saturation moved
    Lut map {}; // the lookup, identity when none
    // BGR2GRAY's weights (15-bit fixed point, rounding folded into blue) of a looked-up value.
    std::array<int32_t, 256> grey_b {}, grey_g {}, grey_r {};
    // Blend of the looked-up value of byte x with grey g at [g·256 + x]; empty without blend.
    std::vector<uint8_t> mix;
    // The vector kernels compute these settings and were found equal to the tables above over
    // every input; the passes then use them.
    bool simd = false;
    KernelParams kernel;
};

// Tables for any lookup: the passes use the tables only.
AdjustTables make_adjust_tables(const std::optional<Lut> &lut, double sat);
// Tables for the view's settings (the lookup of make_lut), with the vector kernels where this
// processor has them and they agree with the tables.
AdjustTables make_adjust_tables(int bright, double contrast, double sat);

// A frame (a BGR picture, CV_8UC3, or a card's YUV frame) as a new CV_8UC4 display frame,
// adjusted by `t`, rows contiguous. Row bands run on OpenCV's threads (cv::parallel_for_).
//
// Every pass reads a YUV frame as it came from the card: each row is decoded (decode_frame_row,
// with the frame's matrix and range) as the pass reaches it, into a row of the thread's own
// that the scaling and the adjustments take at once from the cache, so the picture goes from the
// card's buffer to the window's pixels in one pass, and its pixels equal, byte for byte, those
// of the same pass over decode_frame's BGR picture.
//
// Every pass takes a `spare`: a display frame of the same size that nobody else holds (its
// reference count one once handed over with std::move) is written over instead of allocating.
Frame display_pass(const CardFrame &src, const AdjustTables &t, Frame spare = {});

// `src` (even sizes) at half its size as a new display frame, adjusted by `t`: each
// pixel the rounded mean of a 2 × 2 block, which is what cv::resize gives (bilinear) at exactly
// half the size, in the same single pass as the adjustments. Only for tables with `simd` set.
Frame display_pass_half(const CardFrame &src, const AdjustTables &t, Frame spare = {});

// `src` (plan.sw × plan.sh) scaled to plan.dw × plan.dh as a new display frame,
// adjusted by `t`, in one pass: equal to cv::resize with the plan's interpolation, then the
// adjustments. Only for tables with `simd` set and a plan that scale_plan_fused() accepts.
Frame display_pass_scaled(const CardFrame &src, const ScalePlan &plan, const AdjustTables &t,
                          Frame spare = {});

// `src` (plan.sw × plan.sh) scaled to plan.dw × plan.dh by nearest neighbour as a new
// display frame, adjusted by `t`: the plan's pixel of each output pixel, through the same
// tables as display_pass. Each source pixel a row takes is adjusted once, however often it is
// shown, and a row that repeats the one above is copied from it. Any tables.
Frame display_pass_nearest(const CardFrame &src, const NearestPlan &plan, const AdjustTables &t,
                           Frame spare = {});

// Where a pass writes into pixels of someone else's, 4 bytes a pixel as a display frame's (the
// window's backing store, while the view paints): the picture's columns x0 to x1 (excluded) of
// its rows y0 to y1, column x0 of row y0 at `data`, rows `step` bytes apart. Nothing else is
// written.
struct DisplayArea
{
    uint8_t *data = nullptr;
    size_t step = 0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// display_pass, display_pass_half, display_pass_scaled and display_pass_nearest for that area of
// the picture alone, into `to`: the same pixels as the frames they return.
void display_pass_into(const CardFrame &src, const AdjustTables &t, const DisplayArea &to);
void display_pass_half_into(const CardFrame &src, const AdjustTables &t, const DisplayArea &to);
void display_pass_scaled_into(const CardFrame &src, const ScalePlan &plan, const AdjustTables &t,
                              const DisplayArea &to);
void display_pass_nearest_into(const CardFrame &src, const NearestPlan &plan, const AdjustTables &t,
                               const DisplayArea &to);

// `bgr` (CV_8UC3) adjusted by `t` as a new BGR frame: what apply_adjust gives for the same
// settings, through the tables. For small pictures (the backdrop's thumb).
Frame adjust_frame(const Frame &bgr, const AdjustTables &t);
