#pragma once

#include "colorimetry.h"
#include "common/frame.h"

#include <cstddef>
#include <cstdint>

// Turns a card's YUV samples into the program's BGR frames, with the matrix and range the
// picture was made with. Each call fills a newly allocated frame (`out` is replaced, never
// written in place), so a published frame is never touched. Strides are in bytes; widths and
// heights in pixels, odd ones included. Any thread.

// How the chroma planes of a planar picture are subsampled (a decoded JPEG's planes).
enum class ChromaLayout
{
    S420, // half width, half height
    S422, // half width, full height
    S444, // full size
};

// Packed 4:2:2, Y0 Cb Y1 Cr for each pair of pixels (V4L2's YUYV, Windows' YUY2).
void decode_yuyv(const uint8_t *src, int stride, int width, int height, Colorimetry c, Frame &out);

// 4:2:0 with one plane of interleaved Cb Cr after the luma plane (NV12).
void decode_nv12(const uint8_t *y, int y_stride, const uint8_t *uv, int uv_stride, int width,
                 int height, Colorimetry c, Frame &out);

// Three planes, Y, Cb and Cr.
void decode_planar(const uint8_t *y, int y_stride, const uint8_t *cb, int cb_stride,
                   const uint8_t *cr, int cr_stride, int width, int height, ChromaLayout layout,
                   Colorimetry c, Frame &out);
