#pragma once

#include "common/colorimetry.h"

#include <cstdint>

// The rows of the colour decode (yuv_decode.h), in one fixed-point arithmetic that the plain
// rows (yuv_decode.cpp) and the vector rows (yuv_decode_avx2.cpp) compute alike, bit for bit.
//
// Each output channel is worked out on signed 16-bit values with 6 fractional bits (1/64 of a
// level), as the vector rows' multiplies give it:
//   mulhrs(a, k) = (a·k + 2^14) >> 15                     (VPMULHRSW)
//   y  = mulhrs(Y << 7, ky) + y_add                       (the range's offset and the ½ of the
//                                                          final rounding folded into y_add)
//   u  = (Cb2 − 256) << 7,  v = (Cr2 − 256) << 7          (Cb2, Cr2: twice the chroma, below)
//   R  = sat(y + mulhrs(v, r_v))
//   G  = sat(y + sat(mulhrs(u, g_u) + mulhrs(v, g_v)))
//   B  = sat(y + mulhrs(u, b_u))
//   out = clamp(channel >> 6, 0, 255)                     (sat: saturated to the int16 range)
// Its error against the exact decode stays well under ½ level before the final rounding, so an
// output is within 1 level of the exactly computed and rounded one.
//
// Chroma is carried doubled (Cb2 = 2·Cb) so that the mean of two samples, which the co-sited
// formats put on their odd pixels, is exact: Cb2 = Cb[i] + Cb[i+1].
//
// Where the chroma of each pixel comes from (`x`, `y` the pixel, `i` its pair, x = 2i or 2i+1):
// - YUYV and NV12 (chroma co-sited with the even, left, luma sample): an even pixel takes its
//   pair's sample; an odd one the mean of its pair's and the next pair's, or its own pair's
//   alone at the end of a row. Vertically NV12's chroma lies midway between the two lines of
//   its pair, and both lines take it (it is the nearest sample to each).
// - A JPEG's planes (chroma centred between the luma samples it covers): every pixel takes the
//   sample that covers it, the nearest one, in both directions.

struct YuvCoefficients
{
    int16_t ky, y_add, r_v, g_u, g_v, b_u;
};

YuvCoefficients yuv_coefficients(Colorimetry c);

// Pixels [x0, width) of one output row (3 bytes a pixel, B G R), the plain way. `width` is the
// row's whole width, which tells where the last chroma pair is.
void yuyv_row_plain(const uint8_t *src, uint8_t *dst, int x0, int width, const YuvCoefficients &k);
void nv12_row_plain(const uint8_t *y, const uint8_t *uv, uint8_t *dst, int x0, int width,
                    const YuvCoefficients &k);
// `half`: one chroma sample for two pixels horizontally (4:2:2 and 4:2:0) or one for each.
void planar_row_plain(const uint8_t *y, const uint8_t *cb, const uint8_t *cr, uint8_t *dst, int x0,
                      int width, bool half, const YuvCoefficients &k);

// The same rows with AVX2: they convert pixels [0, n) for some n ≤ width (a whole number of
// steps) and return n; the plain rows do the rest. Only where yuv_kernels_available().
int yuyv_row_avx2(const uint8_t *src, uint8_t *dst, int width, const YuvCoefficients &k);
int nv12_row_avx2(const uint8_t *y, const uint8_t *uv, uint8_t *dst, int width,
                  const YuvCoefficients &k);
int planar_row_avx2(const uint8_t *y, const uint8_t *cb, const uint8_t *cr, uint8_t *dst, int width,
                    bool half, const YuvCoefficients &k);

// The same rows into three planes, B, G and R: channel c of pixel x at planes[c][x].
void yuyv_planes_plain(const uint8_t *src, uint8_t *const planes[3], int x0, int width,
                       const YuvCoefficients &k);
void nv12_planes_plain(const uint8_t *y, const uint8_t *uv, uint8_t *const planes[3], int x0,
                       int width, const YuvCoefficients &k);
void planar_planes_plain(const uint8_t *y, const uint8_t *cb, const uint8_t *cr,
                         uint8_t *const planes[3], int x0, int width, bool half,
                         const YuvCoefficients &k);
int yuyv_planes_avx2(const uint8_t *src, uint8_t *const planes[3], int width,
                     const YuvCoefficients &k);
int nv12_planes_avx2(const uint8_t *y, const uint8_t *uv, uint8_t *const planes[3], int width,
                     const YuvCoefficients &k);
int planar_planes_avx2(const uint8_t *y, const uint8_t *cb, const uint8_t *cr,
                       uint8_t *const planes[3], int width, bool half, const YuvCoefficients &k);

// Whether this processor runs the AVX2 rows.
bool yuv_kernels_supported();
// Whether the decode uses them: where supported, unless turned off so that tests and benchmarks
// can hold the plain rows against them. Set before decoding, not while a decode runs.
bool yuv_kernels_available();
void set_yuv_kernels_enabled(bool enabled);
