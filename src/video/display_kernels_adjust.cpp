// The rows at a fixed ratio, as they are and at half size, adjusted on their way out; the lookup
// and the blend of every value, which make_adjust_tables holds against its tables before any
// kernel runs; and the lookup's line they take where one gives the table. The scaling kernels end
// with the same adjusting (display_kernels_common.h) but take their pixels from sums across and
// down, in files of their own.
#include "display_kernels_common.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#ifdef ORLAVO_X86

namespace display_kernels_detail {

namespace {

// Words B B G G R R 0 0 of outputs 0, 1 | 2, 3 in q[0] and 4, 5 | 6, 7 in q[1], each 0..255, to
// one 32-bit lane per output and channel, in order.
ORLAVO_AVX2 inline void spread(const __m256i q[2], __m256i &b, __m256i &g, __m256i &r)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i bg0 = _mm256_unpacklo_epi16(q[0], zero), bg1 = _mm256_unpacklo_epi16(q[1], zero);
    const __m256i r0 = _mm256_unpackhi_epi16(q[0], zero), r1 = _mm256_unpackhi_epi16(q[1], zero);
    b = _mm256_permute4x64_epi64(_mm256_unpacklo_epi64(bg0, bg1), 0xD8);
    g = _mm256_permute4x64_epi64(_mm256_unpackhi_epi64(bg0, bg1), 0xD8);
    r = _mm256_permute4x64_epi64(_mm256_unpacklo_epi64(r0, r1), 0xD8);
}

// The pixels of the kernels at a fixed ratio, before adjusting: `at(x, b, g, r)` gives output
// pixels x to x + 7 as three channels, one 32-bit lane each, reading no further than the pixels
// up to x + 8 + SPARE would.

// As they are. A load reads 32 bytes for 24: 8 spare bytes must remain in the row.
struct FullPixels
{
    static constexpr int SPARE = 3;
    const uint8_t *src;
    __m256i perm, mask_b, mask_g, mask_r;
    ORLAVO_AVX2 explicit FullPixels(const uint8_t *row)
        : src(row)
        // Bytes 0..11 (pixels 0 to 3) to the low half, 12..23 (4 to 7) to the high half; then each
        // channel of a pixel to its own 32-bit lane.
        , perm(_mm256_setr_epi32(0, 1, 2, 3, 3, 4, 5, 6))
        , mask_b(_mm256_setr_epi8(0, -1, -1, -1, 3, -1, -1, -1, 6, -1, -1, -1, 9, -1, -1, -1, 0, -1,
                                  -1, -1, 3, -1, -1, -1, 6, -1, -1, -1, 9, -1, -1, -1))
        , mask_g(_mm256_setr_epi8(1, -1, -1, -1, 4, -1, -1, -1, 7, -1, -1, -1, 10, -1, -1, -1, 1,
                                  -1, -1, -1, 4, -1, -1, -1, 7, -1, -1, -1, 10, -1, -1, -1))
        , mask_r(_mm256_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1, 2,
                                  -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1))
    { }
    ORLAVO_AVX2 void at(int x, __m256i &b, __m256i &g, __m256i &r) const
    {
        const __m256i raw = _mm256_permutevar8x32_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + 3 * size_t(x))), perm);
        b = _mm256_shuffle_epi8(raw, mask_b);
        g = _mm256_shuffle_epi8(raw, mask_g);
        r = _mm256_shuffle_epi8(raw, mask_r);
    }
};

// The scaling works on 16-bit lanes, sixteen per register, and with one shuffle per four source
// pixels: per half, four pixels are regrouped by channel with neighbours side by side, and one
// multiply-add of bytes sums each pair. Only the adjusting needs a 32-bit lane per value.
struct HalfPixels
{
    // The loads reach 52 bytes past the block's start, within the 60 of ten output pixels.
    static constexpr int SPARE = 2;
    const uint8_t *a, *b;
    __m256i group, ones, two;
    ORLAVO_AVX2 HalfPixels(const uint8_t *top, const uint8_t *bottom)
        : a(top)
        , b(bottom)
        // Four pixels (12 bytes) to B0 B1 B2 B3 G0 G1 G2 G3 R0 R1 R2 R3, the last four bytes zero.
        , group(_mm256_setr_epi8(0, 3, 6, 9, 1, 4, 7, 10, 2, 5, 8, 11, -1, -1, -1, -1, 0, 3, 6, 9,
                                 1, 4, 7, 10, 2, 5, 8, 11, -1, -1, -1, -1))
        , ones(_mm256_set1_epi8(1))
        , two(_mm256_set1_epi16(2))
    { }
    ORLAVO_AVX2 void at(int x, __m256i &vb, __m256i &vg, __m256i &vr) const
    {
        const uint8_t *pa = a + 6 * size_t(x), *pb = b + 6 * size_t(x);
        // Words, per half: the pair sums of output pixels 2h and 2h + 1 as B B G G R R 0 0,
        // h = 0, 1 from the first register and 2, 3 from the second.
        __m256i q[2];
        for (int i = 0; i < 2; ++i) {
            const int o = 24 * i;
            const __m256i sa = _mm256_maddubs_epi16(
                _mm256_shuffle_epi8(load2(pa + o, pa + o + 12), group), ones);
            const __m256i sb = _mm256_maddubs_epi16(
                _mm256_shuffle_epi8(load2(pb + o, pb + o + 12), group), ones);
            q[i] = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(sa, sb), two), 2);
        }
        spread(q, vb, vg, vr);
    }
};

// Output pixels `from` on, eight a step, adjusted; returns where it stopped.
// The kernels in a mode make their constants and copy their pixels' tables into locals, which
// the stores cannot change: held by reference, they would be read again at every step.
template<class M, class Pixels>
ORLAVO_AVX2 int adjust_rows8(const Pixels &pixels, int from, uint32_t *dst, int n,
                             const KernelParams &p)
{
    const Pixels px = pixels;
    const Consts k = consts(p);
    int x = from;
    for (; x + 8 + Pixels::SPARE <= n; x += 8) {
        __m256i b, g, r;
        px.at(x, b, g, r);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + x), adjust_pack<M>(b, g, r, k));
    }
    return x;
}

// The same from pixel `from` on, in the parameters' mode.
template<class Pixels>
ORLAVO_AVX2 int adjust_rows8(const Pixels &px, int from, uint32_t *dst, int n,
                             const KernelParams &p)
{
    return with_mode(p, [&](auto m) { return adjust_rows8<decltype(m)>(px, from, dst, n, p); });
}

} // namespace

ORLAVO_AVX2 int row_full(const uint8_t *src, uint32_t *dst, int n, const KernelParams &p)
{
    return adjust_rows8(FullPixels(src), 0, dst, n, p);
}

ORLAVO_AVX2 int row_half(const uint8_t *a, const uint8_t *b, uint32_t *dst, int n,
                         const KernelParams &p)
{
    return adjust_rows8(HalfPixels(a, b), 0, dst, n, p);
}

namespace {

// out[x] for every byte x from `of`, which takes eight of them as 32-bit whole numbers.
template<class Of> ORLAVO_AVX2 void each_byte(uint8_t out[256], const Of &of)
{
    alignas(32) int32_t v[8];
    for (int x = 0; x < 256; x += 8) {
        const __m256i in
            = _mm256_add_epi32(_mm256_set1_epi32(x), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        _mm256_store_si256(reinterpret_cast<__m256i *>(v), of(in));
        for (int i = 0; i < 8; ++i)
            out[x + i] = static_cast<uint8_t>(v[i]);
    }
}

} // namespace

ORLAVO_AVX2 void lookup_all(const KernelParams &p, uint8_t out[256])
{
    const Consts k = consts(p);
    each_byte(out, [&](__m256i in) ORLAVO_AVX2 {
        if (!p.lookup)
            return in;
        const __m256 x = _mm256_cvtepi32_ps(in);
        return _mm256_cvtps_epi32(p.line ? lookup<true>(x, k) : lookup<false>(x, k));
    });
}

ORLAVO_AVX2 void lookup_clamped_in(const KernelParams &p, uint8_t out[256])
{
    const Consts k = consts(p);
    each_byte(out, [&](__m256i in) ORLAVO_AVX2 {
        const __m256i x4 = _mm256_min_epi32(
            _mm256_max_epi32(_mm256_slli_epi32(in, 2), _mm256_set1_epi32(p.in_lo)),
            _mm256_set1_epi32(p.in_hi));
        return _mm256_cvtps_epi32(lookup_quarters(_mm256_cvtepi32_ps(x4), k));
    });
}

ORLAVO_AVX2 void blend_all(const KernelParams &p, const uint8_t map[256], uint8_t out[65536])
{
    const Consts k = consts(p);
    alignas(32) int32_t v[8];
    for (int g = 0; g < 256; ++g) {
        const __m256 grey_beta = _mm256_mul_ps(_mm256_set1_ps(static_cast<float>(g)), k.beta);
        for (int x = 0; x < 256; x += 8) {
            const __m256i in
                = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(map + x)));
            const __m256i mixed = blend(_mm256_cvtepi32_ps(in), grey_beta, k);
            _mm256_store_si256(
                reinterpret_cast<__m256i *>(v),
                _mm256_min_epi32(_mm256_max_epi32(mixed, _mm256_setzero_si256()), k.max));
            for (int i = 0; i < 8; ++i)
                out[g * 256 + x + i] = static_cast<uint8_t>(v[i]);
        }
    }
}

ORLAVO_AVX512_WARNINGS_OFF

namespace {

// Sixteen 32-bit values to bytes, those below 0 as 0 and those over 255 as 255.
ORLAVO_AVX512 inline __m128i to_bytes(__m512i v, const Consts512 &k)
{
    return _mm512_cvtusepi32_epi8(_mm512_max_epi32(v, k.zero));
}

// Eight 32-bit values of `lo`, then eight of `hi`.
ORLAVO_AVX512 inline __m512i join(__m256i lo, __m256i hi)
{
    return _mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1);
}

// The fixed-ratio kernels' pixels, sixteen a step through the AVX-512 adjusting, the rest of the
// row eight a step as on AVX2.
template<class Pixels>
ORLAVO_AVX512 int adjust_rows16(const Pixels &px, uint32_t *dst, int n, const KernelParams &p)
{
    const Consts512 w = consts512(p);
    int x = 0;
    for (; x + 16 + Pixels::SPARE <= n; x += 16) {
        __m256i b0, g0, r0, b1, g1, r1;
        px.at(x, b0, g0, r0);
        px.at(x + 8, b1, g1, r1);
        adjust_store16(quads(join(b0, b1), join(g0, g1), join(r0, r1)), dst + x, w);
    }
    return adjust_rows8(px, x, dst, n, p);
}

} // namespace

ORLAVO_AVX512 int row_full512(const uint8_t *src, uint32_t *dst, int n, const KernelParams &p)
{
    return adjust_rows16(FullPixels(src), dst, n, p);
}

ORLAVO_AVX512 int row_half512(const uint8_t *a, const uint8_t *b, uint32_t *dst, int n,
                              const KernelParams &p)
{
    return adjust_rows16(HalfPixels(a, b), dst, n, p);
}

ORLAVO_AVX512 void blend_all512(const KernelParams &p, const uint8_t map[256], uint8_t out[65536])
{
    const Consts512 k = consts512(p);
    for (int g = 0; g < 256; ++g) {
        const __m512 grey_beta = _mm512_mul_ps(_mm512_set1_ps(static_cast<float>(g)), k.beta);
        for (int x = 0; x < 256; x += 16) {
            const __m512i in
                = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(map + x)));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + g * 256 + x),
                             to_bytes(mix16(in, grey_beta, k), k));
        }
    }
}

ORLAVO_AVX512_WARNINGS_ON

} // namespace display_kernels_detail

#endif

namespace {

// The quarter of a byte nearest the middle of the line's step at `value`, if the step holds one.
bool step_quarter(const KernelParams &p, int value, int16_t &quarter)
{
    constexpr int64_t unit = int64_t(1) << LOOKUP_LINE_SHIFT;
    const double mid = (double(value) + 0.5) * double(unit) - double(p.line_add);
    const int64_t q = std::llround(4.0 * mid / double(p.line_mul));
    const int64_t at = q * p.line_mul + 4 * int64_t(p.line_add); // in units / 4
    if (q < INT16_MIN || q > INT16_MAX || at < 4 * value * unit || at >= 4 * (value + 1) * unit)
        return false;
    quarter = int16_t(q);
    return true;
}

} // namespace

void fit_lookup_line(KernelParams &p)
{
    p.line = false;
    p.line_in = false;
    if (!(std::abs(p.contrast) < 2.0f))
        return;
    const std::array<uint8_t, 256> &m = p.map;
    const bool up = m[0] <= m[255];
    for (int x = 1; x < 256; ++x)
        if (up ? m[x] < m[x - 1] : m[x] > m[x - 1])
            return;
    const int lo = std::min(m[0], m[255]), hi = std::max(m[0], m[255]);
    constexpr int64_t unit = int64_t(1) << LOOKUP_LINE_SHIFT;
    // The multipliers nearest the contrast first (it, one above, one below, two above…); for
    // each, the offsets that put every value within its step: at or above it unless the clamp
    // lifts it there, below the next unless the clamp lowers it.
    const int64_t ideal = std::llround(double(p.contrast) * double(unit));
    for (int step = 0; step <= 16; ++step) {
        const int64_t mul = ideal + (step % 2 ? (step + 1) / 2 : -(step / 2));
        if (mul < INT16_MIN || mul > INT16_MAX || (up ? mul < 0 : mul > 0))
            continue;
        int64_t least = INT32_MIN, most = INT32_MAX; // offsets in [least, most)
        for (int x = 0; x < 256; ++x) {
            if (m[x] > lo)
                least = std::max(least, m[x] * unit - x * mul);
            if (m[x] < hi)
                most = std::min(most, (m[x] + 1) * unit - x * mul);
        }
        if (least >= most)
            continue;
        const int64_t add = least > INT32_MIN ? least : most < INT32_MAX ? most - 1 : lo * unit;
        // Kept where the kernels' single precision holds every value exactly from x = −256 to
        // 511: the bicubic sums stay within −114 and 369 (the kernel's lobes add 3/16 of a byte's
        // range on each side, across and then down).
        const int64_t limit = int64_t(1) << 24;
        if (std::abs(-256 * mul + add) < limit && std::abs(511 * mul + add) < limit) {
            p.line = true;
            p.line_mul = int32_t(mul);
            p.line_add = int32_t(add);
            // A rising line's clamp moved before it: the table's first value is the line's at
            // some point below the first x past that value, its last at some point above the
            // last x before its last, and between them the line gives the table with no clamp.
            // Bytes times four take quarters of a byte, so such points exist wherever a step is
            // wider than a quarter (contrast under 4).
            p.line_in = mul > 0 && lo < hi && step_quarter(p, lo, p.in_lo)
                && step_quarter(p, hi, p.in_hi);
            return;
        }
    }
}
