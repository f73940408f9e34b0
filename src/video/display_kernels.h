#pragma once

#include "scale_plan.h"

#include <array>
#include <cstddef>
#include <cstdint>

// Vector row kernels of the display pass, for processors with AVX2 and FMA, chosen at run time
// (the build's baseline is SSE2); where the processor also has AVX-512 with byte permutes, the
// kernels take sixteen pixels a step and look bytes up in the lookup's own table. They
// compute the brightness/contrast lookup, the grey and the saturation blend with the same
// floating-point and integer steps as the scalar code and OpenCV, and `make_adjust_tables` compares
// them with those tables over every input before they are used, so a processor or library that
// rounds otherwise falls back to the tables.
//
// A row of `n` pixels, B, G, R in, B, G, R, 255 out. Each kernel returns how many leading pixels it
// wrote (a multiple of 8, or all n for the AVX-512 scaling kernels and, from 16 pixels, for the
// AVX2 bilinear step down); the caller finishes the row.

struct KernelParams
{
    bool lookup = false; // brightness or contrast moved
    bool blend = false; // saturation moved
    float contrast = 1.0f, bright = 0.0f; // the lookup: clamp((x − 128)·contrast + 128 + bright)
    float alpha = 1.0f, beta = 0.0f; // the blend: value·alpha + grey·beta
    std::array<uint8_t, 256> map {}; // the lookup as a table, identity when none
    // The lookup as a line where one gives the whole table (fit_lookup_line): the AVX2 kernels
    // then take two integer steps per value in place of the floating-point ones.
    bool line = false;
    int32_t line_mul = 0, line_add = 0;
    // Where the line also holds with no clamp after it for four times the bytes, clamped to
    // [in_lo, in_hi] first: the bilinear step down clamps them on its 16-bit lanes, sixteen at a
    // time.
    bool line_in = false;
    int16_t in_lo = 0, in_hi = 1020;
};

// The lookup's line is clamp(⌊(x·line_mul + line_add) / 2^LOOKUP_LINE_SHIFT⌋) between map[0] and
// map[255], and must equal map[clamp(x, 0, 255)] for every x from −256 to 511, in the bytes'
// range and beyond it: a bicubic sum's overshoot reaches it unclamped. Sets `line` where one
// exists with a 16-bit line_mul; there is none where the table is not monotone or where
// floating-point rounding bent its steps off every line (a setting in fifty of the panel's), and
// the kernels keep the floating-point steps there. Sets `line_in` where the line rises and also
// gives map[x] as ⌊(clamp(4x, in_lo, in_hi)·line_mul / 4 + line_add) / 2^14⌋ for every byte x.
constexpr int LOOKUP_LINE_SHIFT = 14;
void fit_lookup_line(KernelParams &p);

enum class KernelLevel {
    none, // the tables do all the work
    avx2, // AVX2 and FMA
    avx512, // and AVX-512 F, BW, VL and VBMI
};

// The widest kernels this processor runs.
KernelLevel display_kernels_best();
// The kernels in use: the best unless lowered, so that tests and benchmarks can hold each level
// against the same reference. Set before passes run, not while they do.
KernelLevel display_kernel_level();
void set_display_kernel_level(KernelLevel level);
// Whether kernels are in use at all.
bool display_kernels_available();

int kernel_row(const uint8_t *src, uint32_t *dst, int n, const KernelParams &p);

// Half size: output pixel x of a row is the rounded mean of the 2 × 2 block at 2x of the two
// source rows `a` and `b` (each at least 2n pixels), adjusted as above.
int kernel_row_half(const uint8_t *a, const uint8_t *b, uint32_t *dst, int n,
                    const KernelParams &p);

// Any scaling, for a ScalePlan that scale_plan_fused() accepts. A source row's bytes to its
// three channels apart (returns how many leading pixels it did, a multiple of 16); the three
// channels' sums across for output pixels `from` to `to` (multiples of 8 up to the plan's
// vector_px; each plane is read up to 64 bytes past its last pixel), shifted by 4 as 16-bit words
// (bilinear) or as floats (bicubic, exact: they stay under 2^24); and an output row from the rows
// of sums: bilinear from two rows of each channel with weights w0, w1 (pixels in steps of 16),
// bicubic from four (steps of 8, only where every byte rounds in floating point), adjusted as
// above.
int kernel_split(const uint8_t *bgr, uint8_t *const planes[3], int n);
void kernel_across_linear(const uint8_t *const planes[3], int16_t *const out[3], const ScalePlan &p,
                          int from, int to);
void kernel_across_cubic(const uint8_t *const planes[3], float *const out[3], const ScalePlan &p,
                         int from, int to);
// The same sums for the plan's first `kernel_bgr_px` output pixels straight from the source row,
// unsplit: the AVX-512 kernels' 128-byte windows (up to about 2.6 down); 0 when the kernels in use
// have no such step (the AVX2 kernels: their sums from the split planes, eight pixels a lane, beat
// those from the row at every ratio). From and to multiples of 16 up to there.
int kernel_bgr_px(const ScalePlan &p);
void kernel_across_bgr_linear(const uint8_t *row, int16_t *const out[3], const ScalePlan &p,
                              int from, int to);
void kernel_across_bgr_cubic(const uint8_t *row, float *const out[3], const ScalePlan &p, int from,
                             int to);
// The steps down ask meanwhile for `ahead_bytes` from `ahead` to be brought into the cache (the
// AVX2 kernels; a hint, never read).
int kernel_down_linear(const int16_t *const r0[3], const int16_t *const r1[3], int16_t w0,
                       int16_t w1, uint32_t *dst, int n, const KernelParams &p,
                       const uint8_t *ahead = nullptr, size_t ahead_bytes = 0);
int kernel_down_cubic(const float *const rows[4][3], const int16_t w[4], uint32_t *dst, int n,
                      const KernelParams &p, const uint8_t *ahead = nullptr,
                      size_t ahead_bytes = 0);

// The lookup of x for x = 0..255, and the blend of looked-up x with grey g at [g·256 + x], as the
// kernels compute them: what `make_adjust_tables` compares with its tables.
void kernel_lookup_all(const KernelParams &p, uint8_t out[256]);
// The same where p.line_in, as the bilinear step down computes it: clamped first, no clamp after.
void kernel_lookup_clamped_in(const KernelParams &p, uint8_t out[256]);
void kernel_blend_all(const KernelParams &p, const uint8_t map[256], uint8_t out[65536]);
