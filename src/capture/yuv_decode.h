#pragma once

#include "common/card_frame.h"
#include "common/colorimetry.h"
#include "common/frame.h"

#include <cstddef>
#include <cstdint>

// Turns a card's YUV samples into the program's BGR frames, with the matrix and range the
// picture was made with. Each call fills a newly allocated frame (`out` is replaced, never
// written in place), so a published frame is never touched. Strides are in bytes; widths and
// heights in pixels, odd ones included. Any thread.
//
// Each output level is within 1 of the exact decode rounded to nearest, clamped to 0–255
// (yuv_kernels.h gives the arithmetic). Where chroma is subsampled, the pixels between its
// samples take it as the format places it:
// - YUYV and NV12 put a chroma sample on each even (left) luma sample: an even pixel takes its
//   pair's chroma, an odd one the mean of its pair's and the next pair's (its pair's own at the
//   end of a row). NV12's chroma lies midway between the two lines of its pair, and both lines
//   take that row of chroma, their nearest.
// - A JPEG centres its chroma on the luma samples it covers: every pixel takes the sample that
//   covers it.

// How the chroma planes of a planar picture are subsampled (a decoded JPEG's planes).
enum class ChromaLayout {
    S420, // half width, half height
    S422, // half width, full height
    S444, // full size
};

// Packed 4:2:2, Y0 Cb Y1 Cr for each pair of pixels (V4L2's YUYV, Windows' YUY2). A row holds
// (width + 1) / 2 pairs: at an odd width the last pair's second luma is padding, never read
// into the picture, and the last pixel takes that pair's chroma as its own.
void decode_yuyv(const uint8_t *src, int stride, int width, int height, Colorimetry c, Frame &out);

// 4:2:0 with one plane of interleaved Cb Cr after the luma plane (NV12): (height + 1) / 2 rows
// of (width + 1) / 2 pairs, the last of an odd width or height covering one pixel or line.
void decode_nv12(const uint8_t *y, int y_stride, const uint8_t *uv, int uv_stride, int width,
                 int height, Colorimetry c, Frame &out);

// Three planes, Y, Cb and Cr, the chroma planes (width + 1) / 2 wide where halved in width and
// (height + 1) / 2 high where halved in height. A chroma stride of 0 reads one row for all.
void decode_planar(const uint8_t *y, int y_stride, const uint8_t *cb, int cb_stride,
                   const uint8_t *cr, int cr_stride, int width, int height, ChromaLayout layout,
                   Colorimetry c, Frame &out);

// A card's frame in BGR: the picture itself for a BGR frame, else a newly decoded one through
// the rows above (what the display pass's decode gives, byte for byte). Empty for an empty frame.
Frame decode_frame(const CardFrame &f);

// Pixels x0 to x1 (excluded) of row y of a YUV frame into `row`, 3 bytes a pixel, pixel x at
// row + 3·x, bytes equal to the same pixels of decode_frame. A few pixels beside them may be
// written too (from the even column at or before x0, up to x1 + 1), never outside the row's
// width; `row` holds 3·width bytes.
void decode_frame_row(const CardFrame &f, int y, int x0, int x1, uint8_t *row);
// The same pixels into three planes, B, G and R: channel c of pixel x at planes[c][x], with the
// same few pixels beside them.
void decode_frame_row_planes(const CardFrame &f, int y, int x0, int x1, uint8_t *const planes[3]);

// A frame of `format` and that size in fresh memory, its planes laid out one after the other in
// `storage` with rows of `align`-byte multiples (the vector rows read whole steps), for a source
// to fill. BGR frames are one CV_8UC3 picture.
CardFrame allocate_card_frame(PixelFormat format, int width, int height, Colorimetry c,
                              int align = 32);
