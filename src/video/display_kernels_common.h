#pragma once

// What the display kernels' files share: the instruction sets their functions are built for, the
// adjusting every kernel ends with (on AVX2 the lookup's arithmetic, the grey and the blend; on
// AVX-512 the lookup's permutes and the same blend), and each step's kernels, which
// display_kernels.cpp chooses between at run time. Only the kernels' own files include it.

#include "display_kernels.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

// Built with -ffp-contract=off (see CMakeLists.txt): the lookup's multiply and adds must round one
// by one, as the scalar table does, never fused into one FMA; the blend's FMA is written out.

#if defined(__x86_64__) || defined(_M_X64)
#define ORLAVO_X86 1
#include <immintrin.h>
#ifdef _MSC_VER
#include <intrin.h>
#endif
#endif

#if defined(ORLAVO_X86) && (defined(__GNUC__) || defined(__clang__))
#define ORLAVO_AVX2 __attribute__((target("avx2,fma")))
#else
#define ORLAVO_AVX2
#endif

#if defined(ORLAVO_X86) && (defined(__GNUC__) || defined(__clang__))
#define ORLAVO_AVX512 __attribute__((target("avx2,fma,avx512f,avx512bw,avx512vl,avx512vbmi")))
#else
#define ORLAVO_AVX512
#endif

// GCC 12's AVX-512 headers start many results from an undefined register, which its
// uninitialised-value warnings take for a read of an uninitialised value wherever they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#define ORLAVO_AVX512_WARNINGS_OFF                                                                 \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wmaybe-uninitialized\"")     \
        _Pragma("GCC diagnostic ignored \"-Wuninitialized\"")
#define ORLAVO_AVX512_WARNINGS_ON _Pragma("GCC diagnostic pop")
#else
#define ORLAVO_AVX512_WARNINGS_OFF
#define ORLAVO_AVX512_WARNINGS_ON
#endif

#ifdef ORLAVO_X86

// A named namespace, not an unnamed one: the helpers below are inline, one of each (and one of
// consts512's table) for all the kernels' files, and each file's kernels are called from another.
namespace display_kernels_detail {

// BGR2GRAY's 15-bit fixed-point weights, with the rounding half.
constexpr int GREY_B = 3735, GREY_G = 19235, GREY_R = 9798, GREY_HALF = 1 << 14, GREY_SHIFT = 15;

struct Consts
{
    __m256i max, two_w, order, in_lo, in_hi, quarters;
    __m256 c, bright, k128, alpha, beta, f0, f255;
    __m256 line_mul, line_mul4, line_add, map_lo, map_hi, w_b, w_g, w_r, half;
};

// What a row's adjusting does, fixed for the whole row: the loops then test nothing and keep
// more of their constants in registers (a tenth off the bilinear step down). With `clamped_in`,
// the kernel gives four times its bytes clamped to [in_lo, in_hi], and the line needs no clamp
// after it (a tenth more).
template<bool LOOKUP, bool LINE, bool BLEND, bool IN = false> struct Mode
{
    static constexpr bool lookup = LOOKUP, line = LOOKUP && LINE, blend = BLEND,
                          clamped_in = LOOKUP && LINE && IN;
};

// f(Mode<…>{}) for the parameters' adjusting; the modes that clamp first only where the kernel
// can (CLAMP_IN) and the line allows it.
template<bool CLAMP_IN = false, class F> decltype(auto) with_mode(const KernelParams &p, F &&f)
{
    if (!p.lookup)
        return p.blend ? f(Mode<false, false, true> {}) : f(Mode<false, false, false> {});
    if (p.line) {
        if constexpr (CLAMP_IN)
            if (p.line_in)
                return p.blend ? f(Mode<true, true, true, true> {})
                               : f(Mode<true, true, false, true> {});
        return p.blend ? f(Mode<true, true, true> {}) : f(Mode<true, true, false> {});
    }
    return p.blend ? f(Mode<true, false, true> {}) : f(Mode<true, false, false> {});
}

ORLAVO_AVX2 inline Consts consts(const KernelParams &p)
{
    Consts k;
    k.max = _mm256_set1_epi32(255);
    k.two_w = _mm256_set1_epi16(2); // the rounding of a sum of four, on 16-bit lanes
    k.in_lo = _mm256_set1_epi16(p.in_lo);
    k.in_hi = _mm256_set1_epi16(p.in_hi);
    k.quarters = _mm256_set1_epi16(~3);
    // Per 128-bit half, bytes B0..B3 G0..G3 R0..R3 A0..A3 (as the packs leave them) to pixels.
    k.order = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1,
                               5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    k.c = _mm256_set1_ps(p.contrast);
    k.bright = _mm256_set1_ps(p.bright);
    k.k128 = _mm256_set1_ps(128.0f);
    k.alpha = _mm256_set1_ps(p.alpha);
    k.beta = _mm256_set1_ps(p.beta);
    k.f0 = _mm256_setzero_ps();
    k.f255 = _mm256_set1_ps(255.0f);
    // The line and the grey's fixed point scaled by powers of two: every product and sum is a
    // multiple of the scale under 2^24 of it, so exact in single precision, and the floors
    // that follow are the integer shifts.
    const float line_unit = 1.0f / float(1 << LOOKUP_LINE_SHIFT),
                grey_unit = 1.0f / (1 << GREY_SHIFT);
    k.line_mul = _mm256_set1_ps(float(p.line_mul) * line_unit);
    k.line_mul4 = _mm256_set1_ps(float(p.line_mul) * line_unit / 4);
    k.line_add = _mm256_set1_ps(float(p.line_add) * line_unit);
    k.map_lo = _mm256_set1_ps(std::min(p.map[0], p.map[255]));
    k.map_hi = _mm256_set1_ps(std::max(p.map[0], p.map[255]));
    k.w_b = _mm256_set1_ps(float(GREY_B) * grey_unit);
    k.w_g = _mm256_set1_ps(float(GREY_G) * grey_unit);
    k.w_r = _mm256_set1_ps(float(GREY_R) * grey_unit);
    k.half = _mm256_set1_ps(float(GREY_HALF) * grey_unit);
    return k;
}

// The adjusting works on floats that hold whole numbers, from the 32-bit lanes of the fixed
// ratios or straight from the bicubic step's rounding.

// The lookup of any whole value, also outside 0..255 (the bicubic step's unclamped sums): along
// its line, or as ((x − 128)·c + 128) + bright truncated, each step rounded apart; then clamped
// to the table's ends. Both are monotone, so a value beyond a byte's range lands on the end the
// table gives its clamped byte.
template<bool LINE> ORLAVO_AVX2 inline __m256 lookup(__m256 x, const Consts &k)
{
    __m256 v;
    if constexpr (LINE) {
        v = _mm256_floor_ps(_mm256_fmadd_ps(x, k.line_mul, k.line_add));
    } else {
        v = _mm256_sub_ps(x, k.k128);
        v = _mm256_mul_ps(v, k.c);
        v = _mm256_add_ps(v, k.k128);
        v = _mm256_add_ps(v, k.bright);
        v = _mm256_round_ps(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    }
    return _mm256_min_ps(_mm256_max_ps(v, k.map_lo), k.map_hi);
}

// The lookup along its line of four times a byte, clamped to [in_lo, in_hi] before: whole
// numbers under 2^11 and the multiplier a quarter of the line's keep it exact, and needing no
// clamp after.
ORLAVO_AVX2 inline __m256 lookup_quarters(__m256 x4, const Consts &k)
{
    return _mm256_floor_ps(_mm256_fmadd_ps(x4, k.line_mul4, k.line_add));
}

// BGR2GRAY's grey of three channels of bytes, times beta.
ORLAVO_AVX2 inline __m256 grey_beta(__m256 b, __m256 g, __m256 r, const Consts &k)
{
    const __m256 sum
        = _mm256_fmadd_ps(r, k.w_r, _mm256_fmadd_ps(g, k.w_g, _mm256_fmadd_ps(b, k.w_b, k.half)));
    return _mm256_mul_ps(_mm256_floor_ps(sum), k.beta);
}

// value·alpha + (grey·beta), rounded half to even; left to the final packs to saturate.
ORLAVO_AVX2 inline __m256i blend(__m256 v, __m256 grey_beta, const Consts &k)
{
    return _mm256_cvtps_epi32(_mm256_fmadd_ps(v, k.alpha, grey_beta));
}

// Three channels of eight pixels (one per 32-bit lane, whole numbers) to eight B, G, R, 255
// words. The values are 0..255, or any value where the lookup is on (it clamps them as their
// bytes would be) or where nothing is (the final packs do).
template<class M>
ORLAVO_AVX2 inline __m256i adjust_pack(__m256 b, __m256 g, __m256 r, const Consts &k)
{
    if constexpr (M::clamped_in) {
        b = lookup_quarters(b, k);
        g = lookup_quarters(g, k);
        r = lookup_quarters(r, k);
    } else if constexpr (M::lookup) {
        b = lookup<M::line>(b, k);
        g = lookup<M::line>(g, k);
        r = lookup<M::line>(r, k);
    }
    __m256i ib, ig, ir;
    if constexpr (M::blend) {
        const __m256 gb = grey_beta(b, g, r, k);
        ib = blend(b, gb, k);
        ig = blend(g, gb, k);
        ir = blend(r, gb, k);
    } else {
        ib = _mm256_cvtps_epi32(b);
        ig = _mm256_cvtps_epi32(g);
        ir = _mm256_cvtps_epi32(r);
    }
    // Narrowed with saturation to bytes, which is the blend's clamp, the fourth byte 255.
    const __m256i bytes
        = _mm256_packus_epi16(_mm256_packs_epi32(ib, ig), _mm256_packs_epi32(ir, k.max));
    return _mm256_shuffle_epi8(bytes, k.order);
}

template<class M>
ORLAVO_AVX2 inline __m256i adjust_pack(__m256i b, __m256i g, __m256i r, const Consts &k)
{
    return adjust_pack<M>(_mm256_cvtepi32_ps(b), _mm256_cvtepi32_ps(g), _mm256_cvtepi32_ps(r), k);
}

// 16 bytes at `lo` in the low half, 16 at `hi` in the high half.
ORLAVO_AVX2 inline __m256i load2(const uint8_t *lo, const uint8_t *hi)
{
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(lo))),
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(hi)), 1);
}

ORLAVO_AVX512_WARNINGS_OFF

// AVX-512: sixteen pixels a step, their channels as bytes in quads (below). The lookup is two
// permutes of bytes from its own 256-byte table in four registers, in place of the arithmetic per
// value; the blend keeps the AVX2 kernels' arithmetic.
struct Consts512
{
    __m512i map0, map1, map2, map3, zero, w_bg, w_r_half, one_hi;
    __m512i quad_bg, quad_r, quad_out, low_byte, ones;
    __m512 alpha, beta;
    bool lookup, blend; // in a local with the rest: the stores cannot change them
};

// Sixteen pixels "in quads": 128-bit lane q holds pixels 4q to 4q + 3, their four B bytes, then
// their G, their R, and four bytes nobody reads. That is the order in which two packs narrow three
// registers of 32-bit values (a narrowing per channel and inserts to gather them took a fifth of
// the bicubic pass), and one permute takes a channel back out for the blend.
struct QuadIndex
{
    alignas(64) uint8_t bg[64]; // 32-bit word i: pixel i's B at byte 0, G at byte 2
    alignas(64) uint8_t r[64]; // 32-bit word i: pixel i's R at byte 0
    alignas(64) uint8_t out[64]; // byte 4i + c: channel c of pixel i, 255 (the second source) as A
    QuadIndex()
    {
        for (int i = 0; i < 16; ++i) {
            const int at = 16 * (i / 4) + i % 4;
            for (int b = 0; b < 4; ++b) {
                bg[4 * i + b] = uint8_t(b < 2 ? at : at + 4);
                r[4 * i + b] = uint8_t(at + 8);
            }
            for (int c = 0; c < 3; ++c)
                out[4 * i + c] = uint8_t(at + 4 * c);
            out[4 * i + 3] = 64;
        }
    }
};
constexpr __mmask64 WORD_LOW_BYTES = 0x5555555555555555ull, DWORD_LOW_BYTE = 0x1111111111111111ull;

ORLAVO_AVX512 inline Consts512 consts512(const KernelParams &p)
{
    static const QuadIndex quad;
    Consts512 k;
    k.map0 = _mm512_loadu_si512(p.map.data());
    k.map1 = _mm512_loadu_si512(p.map.data() + 64);
    k.map2 = _mm512_loadu_si512(p.map.data() + 128);
    k.map3 = _mm512_loadu_si512(p.map.data() + 192);
    k.quad_bg = _mm512_load_si512(quad.bg);
    k.quad_r = _mm512_load_si512(quad.r);
    k.quad_out = _mm512_load_si512(quad.out);
    k.low_byte = _mm512_set1_epi32(0xff);
    k.ones = _mm512_set1_epi8(-1);
    k.zero = _mm512_setzero_si512();
    k.w_bg = _mm512_set1_epi32(GREY_B | GREY_G << 16);
    k.w_r_half = _mm512_set1_epi32(GREY_R | GREY_HALF << 16);
    k.one_hi = _mm512_set1_epi32(1 << 16);
    k.alpha = _mm512_set1_ps(p.alpha);
    k.beta = _mm512_set1_ps(p.beta);
    k.lookup = p.lookup;
    k.blend = p.blend;
    return k;
}

// Every byte through the table: bit 7 picks the table's half, the permutes take the other seven.
ORLAVO_AVX512 inline __m512i lookup512(__m512i v, const Consts512 &k)
{
    const __m512i low = _mm512_permutex2var_epi8(k.map0, v, k.map1);
    const __m512i high = _mm512_permutex2var_epi8(k.map2, v, k.map3);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low, high);
}

// Sixteen pixels in quads from their B, G and R as 32-bit values, each clamped to 0..255: the
// signed pack to words clamps to their range, the unsigned one to bytes the rest of the way.
ORLAVO_AVX512 inline __m512i quads(__m512i b, __m512i g, __m512i r)
{
    return _mm512_packus_epi16(_mm512_packs_epi32(b, g), _mm512_packs_epi32(r, r));
}

// Sixteen values blended with their grey·beta as the AVX2 blend rounds them, not yet clamped.
ORLAVO_AVX512 inline __m512i mix16(__m512i v, __m512 grey_beta, const Consts512 &k)
{
    return _mm512_cvtps_epi32(_mm512_fmadd_ps(_mm512_cvtepi32_ps(v), k.alpha, grey_beta));
}

// The blend of sixteen pixels in quads: each channel's value with the grey of its pixel.
ORLAVO_AVX512 inline __m512i blend_quads(__m512i q, const Consts512 &k)
{
    const __m512i bg = _mm512_maskz_permutexvar_epi8(WORD_LOW_BYTES, k.quad_bg, q);
    const __m512i r = _mm512_maskz_permutexvar_epi8(DWORD_LOW_BYTE, k.quad_r, q);
    const __m512i sum = _mm512_add_epi32(
        _mm512_madd_epi16(bg, k.w_bg), _mm512_madd_epi16(_mm512_or_si512(r, k.one_hi), k.w_r_half));
    const __m512 grey_beta
        = _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_srli_epi32(sum, GREY_SHIFT)), k.beta);
    return quads(mix16(_mm512_and_si512(bg, k.low_byte), grey_beta, k),
                 mix16(_mm512_srli_epi32(bg, 16), grey_beta, k), mix16(r, grey_beta, k));
}

// Sixteen pixels in quads, adjusted, as B, G, R, 255 words at `dst`: those of `mask` alone at a
// row's end.
ORLAVO_AVX512 inline void adjust_store16(__m512i q, uint32_t *dst, const Consts512 &k,
                                         __mmask16 mask = 0xffff)
{
    if (k.lookup)
        q = lookup512(q, k);
    if (k.blend)
        q = blend_quads(q, k);
    q = _mm512_permutex2var_epi8(q, k.quad_out, k.ones);
    if (mask == 0xffff)
        _mm512_storeu_si512(dst, q);
    else
        _mm512_mask_storeu_epi32(dst, mask, q);
}

ORLAVO_AVX512_WARNINGS_ON

// Each step's kernels, in the file named after the step.

// display_kernels_adjust.cpp: the rows at a fixed ratio, and the adjusting of every value.
ORLAVO_AVX2 int row_full(const uint8_t *src, uint32_t *dst, int n, const KernelParams &p);
ORLAVO_AVX2 int row_half(const uint8_t *a, const uint8_t *b, uint32_t *dst, int n,
                         const KernelParams &p);
ORLAVO_AVX512 int row_full512(const uint8_t *src, uint32_t *dst, int n, const KernelParams &p);
ORLAVO_AVX512 int row_half512(const uint8_t *a, const uint8_t *b, uint32_t *dst, int n,
                              const KernelParams &p);
ORLAVO_AVX2 void lookup_all(const KernelParams &p, uint8_t out[256]);
ORLAVO_AVX2 void lookup_clamped_in(const KernelParams &p, uint8_t out[256]);
ORLAVO_AVX2 void blend_all(const KernelParams &p, const uint8_t map[256], uint8_t out[65536]);
ORLAVO_AVX512 void blend_all512(const KernelParams &p, const uint8_t map[256], uint8_t out[65536]);

// display_kernels_across.cpp: a source row split into planes, and the sums across.
ORLAVO_AVX2 int split(const uint8_t *bgr, uint8_t *const planes[3], int n);
ORLAVO_AVX512 int split512(const uint8_t *bgr, uint8_t *const planes[3], int n);
ORLAVO_AVX2 void across_linear(const uint8_t *const planes[3], int16_t *const out[3],
                               const ScalePlan &p, int from, int to);
ORLAVO_AVX2 void across_eight(const uint8_t *const planes[3], int16_t *const out[3],
                              const ScalePlan &p, int from, int to);
ORLAVO_AVX2 void across_cubic(const uint8_t *const planes[3], float *const out[3],
                              const ScalePlan &p, int from, int to);
// For Out int16_t (bilinear) and float (bicubic).
template<class Out>
ORLAVO_AVX512 void across512(const uint8_t *const planes[3], Out *const out[3], const ScalePlan &p,
                             int from, int to);
template<class Out>
ORLAVO_AVX512 void across_bgr512(const uint8_t *row, Out *const out[3], const ScalePlan &p,
                                 int from, int to);

// display_kernels_down.cpp: the steps down.
ORLAVO_AVX2 int down_linear(const int16_t *const r0[3], const int16_t *const r1[3], int16_t w0,
                            int16_t w1, uint32_t *dst, int n, const KernelParams &p,
                            const uint8_t *ahead, size_t ahead_bytes);
ORLAVO_AVX2 int down_cubic(const float *const rows[4][3], const int16_t w[4], uint32_t *dst, int n,
                           const KernelParams &p, const uint8_t *ahead, size_t bytes);
ORLAVO_AVX512 int down_linear512(const int16_t *const r0[3], const int16_t *const r1[3], int16_t w0,
                                 int16_t w1, uint32_t *dst, int n, const KernelParams &p);
ORLAVO_AVX512 int down_cubic512(const float *const rows[4][3], const int16_t w[4], uint32_t *dst,
                                int n, const KernelParams &p);

} // namespace display_kernels_detail

#endif
