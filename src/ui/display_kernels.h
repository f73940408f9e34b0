#pragma once

#include <cstdint>

// Vector row kernels of the display pass, for processors with AVX2 and FMA, chosen at run time
// (the build's baseline is SSE2). They compute the brightness/contrast lookup, the grey and the
// saturation blend with the same floating-point and integer steps as the scalar code and OpenCV,
// and `make_adjust_tables` compares them with those tables over every input before they are used,
// so a processor or library that rounds otherwise falls back to the tables.
//
// A row of `n` pixels, B, G, R in, B, G, R, 255 out. Each kernel returns how many leading pixels it
// wrote (a multiple of 8); the caller finishes the row.

struct KernelParams
{
    bool lookup = false; // brightness or contrast moved
    bool blend = false; // saturation moved
    float contrast = 1.0f, bright = 0.0f; // the lookup: clamp((x − 128)·contrast + 128 + bright)
    float alpha = 1.0f, beta = 0.0f; // the blend: value·alpha + grey·beta
};

// Whether this processor runs the kernels.
bool display_kernels_available();

int kernel_row(const uint8_t *src, uint32_t *dst, int n, const KernelParams &p);

// Half size: output pixel x of a row is the rounded mean of the 2 × 2 block at 2x of the two
// source rows `a` and `b` (each at least 2n pixels), adjusted as above.
int kernel_row_half(const uint8_t *a, const uint8_t *b, uint32_t *dst, int n,
                    const KernelParams &p);

// Two thirds of the size: output pixel x of a row from source pixels L = 3⌊x/2⌋ + x mod 2 and
// L + 1 of the source rows `a` and `b` (rows ⌊3y/2⌋ and the next of output row y), weighted 3:1
// or 1:3 each way in the fixed point of cv::resize's bilinear vector code, adjusted as above.
// Odd output rows lean on `b`.
int kernel_row_two_thirds(const uint8_t *a, const uint8_t *b, bool odd_row, uint32_t *dst, int n,
                          const KernelParams &p);

// The lookup of x for x = 0..255, and the blend of looked-up x with grey g at [g·256 + x], as the
// kernels compute them: what `make_adjust_tables` compares with its tables.
void kernel_lookup_all(const KernelParams &p, uint8_t out[256]);
void kernel_blend_all(const KernelParams &p, const uint8_t map[256], uint8_t out[65536]);
