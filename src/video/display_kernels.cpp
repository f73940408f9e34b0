#include "display_kernels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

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

#ifdef ORLAVO_X86

namespace {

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

ORLAVO_AVX2 inline __m256 clamp_byte(__m256 v, const Consts &k)
{
    return _mm256_min_ps(_mm256_max_ps(v, k.f0), k.f255);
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

ORLAVO_AVX2 int row_full(const uint8_t *src, uint32_t *dst, int n, const KernelParams &p)
{
    return adjust_rows8(FullPixels(src), 0, dst, n, p);
}

ORLAVO_AVX2 int row_half(const uint8_t *a, const uint8_t *b, uint32_t *dst, int n,
                         const KernelParams &p)
{
    return adjust_rows8(HalfPixels(a, b), 0, dst, n, p);
}

// Bytes 3i + c of 48 (sixteen pixels) from the three 16-byte loads, for channel c: one shuffle
// per load, the bytes it does not hold zeroed.
struct SplitMasks
{
    alignas(16) uint8_t m[3][3][16]; // [channel][load][byte]
    SplitMasks()
    {
        for (int c = 0; c < 3; ++c)
            for (int l = 0; l < 3; ++l)
                for (int i = 0; i < 16; ++i) {
                    const int j = 3 * i + c;
                    m[c][l][i] = j / 16 == l ? uint8_t(j % 16) : uint8_t(0x80);
                }
    }
};

ORLAVO_AVX2 int split(const uint8_t *bgr, uint8_t *const planes[3], int n)
{
    static const SplitMasks masks;
    // In registers and locals: the stores may alias anything, so what they read through memory
    // would be read again at every step. Both halves of a register hold the same masks.
    __m256i m[3][3];
    for (int ch = 0; ch < 3; ++ch)
        for (int l = 0; l < 3; ++l)
            m[ch][l] = _mm256_broadcastsi128_si256(
                _mm_load_si128(reinterpret_cast<const __m128i *>(masks.m[ch][l])));
    uint8_t *const out[3] = {planes[0], planes[1], planes[2]};
    int x = 0;
    // Thirty-two pixels a step, sixteen in each half.
    for (; x + 32 <= n; x += 32) {
        const uint8_t *s = bgr + 3 * x;
        // The source row is read here first, from memory: asked for ahead, it is there in time.
        _mm_prefetch(reinterpret_cast<const char *>(s) + 2048, _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char *>(s) + 2048 + 64, _MM_HINT_T0);
        const __m256i a = load2(s, s + 48), b = load2(s + 16, s + 64), c = load2(s + 32, s + 80);
        for (int ch = 0; ch < 3; ++ch) {
            const __m256i v = _mm256_or_si256(
                _mm256_or_si256(_mm256_shuffle_epi8(a, m[ch][0]), _mm256_shuffle_epi8(b, m[ch][1])),
                _mm256_shuffle_epi8(c, m[ch][2]));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out[ch] + x), v);
        }
    }
    for (; x + 16 <= n; x += 16) {
        const uint8_t *s = bgr + 3 * x;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 32));
        for (int ch = 0; ch < 3; ++ch) {
            const __m128i v
                = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, _mm256_castsi256_si128(m[ch][0])),
                                            _mm_shuffle_epi8(b, _mm256_castsi256_si128(m[ch][1]))),
                               _mm_shuffle_epi8(c, _mm256_castsi256_si128(m[ch][2])));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out[ch] + x), v);
        }
    }
    return x;
}

// The plan's tables for the vector loops, held in locals for the same reason.
struct AcrossTables
{
    const int32_t *window;
    const uint8_t *shuffle01, *shuffle23;
    const int16_t *weight01, *weight23;
    bool paired;
    explicit AcrossTables(const ScalePlan &p)
        : window(p.window.data())
        , shuffle01(p.shuffle01.data())
        , shuffle23(p.shuffle23.data())
        , weight01(p.weight01.data())
        , weight23(p.weight23.data())
        , paired(p.paired)
    { }
};

// How the two groups of a step get their windows into a register's halves: both from one
// window, loaded once for both (`one`); from two, the second inserted (`two`); or the second as
// the upper half of the 32 bytes that end with it, blended in (`two_wide`): an insert from memory
// was the slowest step of the bilinear sums across, a sixth of them. `two_wide` reads 16 bytes
// before the second window, so it waits until that is past the row's start.
enum class Halves { one, two, two_wide };

template<Halves H> ORLAVO_AVX2 inline __m256i windows(const uint8_t *plane, size_t at0, size_t at1)
{
    if constexpr (H == Halves::one)
        return _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(plane + at0)));
    else if constexpr (H == Halves::two)
        return load2(plane + at0, plane + at1);
    else
        return _mm256_blend_epi32(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(plane + at0))),
            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(plane + at1 - 16)), 0xF0);
}

// One group pair's tables (output pixels 4g to 4g + 7), read once for the three channels: each
// group's window start, and per tap pair the shuffle that puts each pixel's two taps side by side
// as words, with their weights.
template<bool CUBIC, Halves H> struct GroupTaps
{
    size_t at0, at1;
    __m256i shuffle01, weight01, shuffle23, weight23;
    ORLAVO_AVX2 GroupTaps(const AcrossTables &t, size_t g)
        : at0(size_t(t.window[g]))
        , at1(size_t(t.window[g + 1]))
        , shuffle01(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(t.shuffle01 + g * 16)))
        , weight01(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(t.weight01 + g * 8)))
    {
        if (CUBIC) {
            shuffle23 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(t.shuffle23 + g * 16));
            weight23 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(t.weight23 + g * 8));
        }
    }
    // The eight sums across of one channel's source bytes: one multiply-add per tap pair.
    ORLAVO_AVX2 __m256i sums(const uint8_t *plane) const
    {
        const __m256i w = windows<H>(plane, at0, at1);
        __m256i sum = _mm256_madd_epi16(_mm256_shuffle_epi8(w, shuffle01), weight01);
        if (CUBIC)
            sum = _mm256_add_epi32(sum,
                                   _mm256_madd_epi16(_mm256_shuffle_epi8(w, shuffle23), weight23));
        return sum;
    }
};

// The three channels in one sweep: each group's tables are read once for all three. The tables
// by value: held by reference, their pointers were read again after every store.
template<Halves H>
ORLAVO_AVX2 void across_linear(const uint8_t *const planes[3], int16_t *const out[3],
                               const AcrossTables t, int from, int to)
{
    const uint8_t *const in[3] = {planes[0], planes[1], planes[2]};
    int16_t *const o[3] = {out[0], out[1], out[2]};
    for (int x = from; x < to; x += 8) {
        const GroupTaps<false, H> taps(t, size_t(x) / 4);
        for (int c = 0; c < 3; ++c) {
            const __m256i s = _mm256_srai_epi32(taps.sums(in[c]), 4);
            _mm_storeu_si128(
                reinterpret_cast<__m128i *>(o[c] + x),
                _mm_packs_epi32(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1)));
        }
    }
}

template<Halves H>
ORLAVO_AVX2 void across_cubic(const uint8_t *const planes[3], float *const out[3],
                              const AcrossTables t, int from, int to)
{
    const uint8_t *const in[3] = {planes[0], planes[1], planes[2]};
    float *const o[3] = {out[0], out[1], out[2]};
    for (int x = from; x < to; x += 8) {
        const GroupTaps<true, H> taps(t, size_t(x) / 4);
        for (int c = 0; c < 3; ++c)
            _mm256_storeu_ps(o[c] + x, _mm256_cvtepi32_ps(taps.sums(in[c])));
    }
}

// The first step of two groups of `group` pixels from `from` whose second window starts 16 bytes
// or more into the row, where `two_wide` can take it.
int first_wide(const int32_t *window, int group, int from, int to)
{
    int x = from;
    while (x + 2 * group <= to && window[size_t(x / group) + 1] < 16)
        x += 2 * group;
    return x;
}

ORLAVO_AVX2 void across_linear(const uint8_t *const planes[3], int16_t *const out[3],
                               const AcrossTables &t, int from, int to)
{
    if (t.paired) {
        across_linear<Halves::one>(planes, out, t, from, to);
    } else {
        const int wide = first_wide(t.window, 4, from, to);
        across_linear<Halves::two>(planes, out, t, from, wide);
        across_linear<Halves::two_wide>(planes, out, t, wide, to);
    }
}

// The bilinear sums of groups of eight from the split planes, one group per lane: a byte
// multiply-add for each part of the weights, on 16-bit lanes, where the groups of four take a
// multiply-add on 32-bit lanes, a shift and a pack for each half as many sums.
struct EightTables
{
    const int32_t *window;
    const uint8_t *shuffle;
    const int8_t *hi, *lo;
    explicit EightTables(const ScalePlan &p)
        : window(p.window8.data())
        , shuffle(p.shuffle8.data())
        , hi(p.weight8_hi.data())
        , lo(p.weight8_lo.data())
    { }
};

// The sums of 16 output pixels (H two or two_wide), or of 8 in the low lane (H one).
template<Halves H>
ORLAVO_AVX2 inline __m256i eight_sums(const uint8_t *plane, size_t at0, size_t at1, __m256i shuffle,
                                      __m256i hi, __m256i lo)
{
    const __m256i taps = _mm256_shuffle_epi8(windows<H>(plane, at0, at1), shuffle);
    // (16·hi + lo)·s >> 4 is hi·s + (lo·s >> 4): 16·hi·s has no bits below the shift.
    return _mm256_add_epi16(_mm256_maddubs_epi16(taps, hi),
                            _mm256_srli_epi16(_mm256_maddubs_epi16(taps, lo), 4));
}

template<Halves H>
ORLAVO_AVX2 void across_eight(const uint8_t *const planes[3], int16_t *const out[3],
                              const EightTables t, int from, int to)
{
    const uint8_t *const in[3] = {planes[0], planes[1], planes[2]};
    int16_t *const o[3] = {out[0], out[1], out[2]};
    int x = from;
    for (; x + 16 <= to; x += 16) {
        const size_t g = size_t(x) / 8;
        const size_t at0 = size_t(t.window[g]), at1 = size_t(t.window[g + 1]);
        const __m256i shuffle
            = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(t.shuffle + g * 16));
        const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(t.hi + g * 16));
        const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(t.lo + g * 16));
        for (int c = 0; c < 3; ++c)
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(o[c] + x),
                                eight_sums<H>(in[c], at0, at1, shuffle, hi, lo));
    }
    if (x < to) {
        const size_t g = size_t(x) / 8;
        const size_t at0 = size_t(t.window[g]);
        const __m256i shuffle = _mm256_castsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(t.shuffle + g * 16)));
        const __m256i hi = _mm256_castsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(t.hi + g * 16)));
        const __m256i lo = _mm256_castsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(t.lo + g * 16)));
        for (int c = 0; c < 3; ++c)
            _mm_storeu_si128(
                reinterpret_cast<__m128i *>(o[c] + x),
                _mm256_castsi256_si128(eight_sums<Halves::one>(in[c], at0, at0, shuffle, hi, lo)));
    }
}

ORLAVO_AVX2 void across_eight(const uint8_t *const planes[3], int16_t *const out[3],
                              const EightTables &t, int from, int to)
{
    const int wide = first_wide(t.window, 8, from, to);
    across_eight<Halves::two>(planes, out, t, from, wide);
    across_eight<Halves::two_wide>(planes, out, t, wide, to);
}

// The bicubic sums keep the insert: with two shuffles and multiply-adds a window, the blend's
// extra step cost them more than the insert.
ORLAVO_AVX2 void across_cubic(const uint8_t *const planes[3], float *const out[3],
                              const AcrossTables &t, int from, int to)
{
    if (t.paired)
        across_cubic<Halves::one>(planes, out, t, from, to);
    else
        across_cubic<Halves::two>(planes, out, t, from, to);
}

// Words 0..3 and 8..11 (h = 0) or 4..7 and 12..15 (h = 1) of sixteen non-negative 16-bit
// values, one per 32-bit lane: an unpack within each half, where widening in order would take
// a slower shuffle across the halves for every register.
ORLAVO_AVX2 inline __m256i widen_quads(__m256i v, int h)
{
    const __m256i zero = _mm256_setzero_si256();
    return h == 0 ? _mm256_unpacklo_epi16(v, zero) : _mm256_unpackhi_epi16(v, zero);
}

// What a step down asks the cache for while it works: nothing, or bytes from memory that the
// next row will need, a few lines a step, spread over the row.
struct NoAhead
{
    void step() { }
};
struct Ahead
{
    const char *at, *end;
    int lines; // a step
    Ahead(const uint8_t *from, size_t bytes, int steps)
        : at(reinterpret_cast<const char *>(from))
        , end(at + bytes)
        , lines(int((bytes + 63) / 64 / size_t(std::max(1, steps))) + 1)
    { }
    ORLAVO_AVX2 void step()
    {
        if (at < end)
            for (int i = 0; i < lines; ++i, at += 64)
                _mm_prefetch(at, _MM_HINT_T0);
    }
};

// The bilinear step down of sixteen pixels of each channel from x, on 16-bit lanes: looked up
// where the lookup takes quarters, else the bytes.
template<class M> struct LinearDown
{
    __m256i w0, w1;
    const int16_t *a[3], *b[3]; // in locals: the stores may alias anything
    ORLAVO_AVX2 LinearDown(const int16_t *const r0[3], const int16_t *const r1[3], int16_t top,
                           int16_t bottom)
        : w0(_mm256_set1_epi16(top))
        , w1(_mm256_set1_epi16(bottom))
        , a {r0[0], r0[1], r0[2]}
        , b {r1[0], r1[1], r1[2]}
    { }
    ORLAVO_AVX2 void at(int x, __m256i v[3], const Consts &k) const
    {
        for (int c = 0; c < 3; ++c) {
            const __m256i s0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a[c] + x));
            const __m256i s1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b[c] + x));
            const __m256i sum
                = _mm256_add_epi16(_mm256_mulhi_epi16(s0, w0), _mm256_mulhi_epi16(s1, w1));
            // Four times the byte where the lookup takes quarters: the shift's bits cleared.
            const __m256i rounded = _mm256_add_epi16(sum, k.two_w);
            if constexpr (M::clamped_in)
                v[c] = _mm256_min_epi16(
                    _mm256_max_epi16(_mm256_and_si256(rounded, k.quarters), k.in_lo), k.in_hi);
            else
                v[c] = _mm256_srai_epi16(rounded, 2);
        }
    }
};

// Sixteen pixels' channels from LinearDown adjusted and stored.
template<class M>
ORLAVO_AVX2 inline void store_linear(const __m256i v[3], uint32_t *dst, const Consts &k)
{
    // Pixels 0..3 and 8..11, then 4..7 and 12..15: back in order with one exchange of halves.
    __m256i q[2];
    for (int h = 0; h < 2; ++h)
        q[h] = adjust_pack<M>(widen_quads(v[0], h), widen_quads(v[1], h), widen_quads(v[2], h), k);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst),
                        _mm256_permute2x128_si256(q[0], q[1], 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + 8),
                        _mm256_permute2x128_si256(q[0], q[1], 0x31));
}

template<class M, class A>
ORLAVO_AVX2 int down_linear(const int16_t *const r0[3], const int16_t *const r1[3], int16_t w0,
                            int16_t w1, uint32_t *dst, int n, const KernelParams &p, A ahead)
{
    if (n < 16)
        return 0;
    const Consts k = consts(p);
    const LinearDown<M> down(r0, r1, w0, w1);
    // Each step takes the next sixteen pixels down before it adjusts these, as the bicubic step
    // does. The row's last pixels in a step that overlaps the one before, writing some again as
    // they were: one by one, they cost a view of an odd width (1366) several times their share.
    __m256i v[3];
    down.at(0, v, k);
    int x = 0;
    while (x + 16 < n) {
        const int next_x = std::min(x + 16, n - 16);
        ahead.step();
        __m256i next[3];
        down.at(next_x, next, k);
        store_linear<M>(v, dst + x, k);
        for (int c = 0; c < 3; ++c)
            v[c] = next[c];
        x = next_x;
    }
    store_linear<M>(v, dst + x, k);
    return n;
}

ORLAVO_AVX2 int down_linear(const int16_t *const r0[3], const int16_t *const r1[3], int16_t w0,
                            int16_t w1, uint32_t *dst, int n, const KernelParams &p,
                            const uint8_t *ahead, size_t ahead_bytes)
{
    return with_mode<true>(p, [&](auto m) {
        using M = decltype(m);
        return ahead ? down_linear<M>(r0, r1, w0, w1, dst, n, p, Ahead(ahead, ahead_bytes, n / 16))
                     : down_linear<M>(r0, r1, w0, w1, dst, n, p, NoAhead {});
    });
}

// The bicubic step down of eight pixels of each channel from x, rounded, and clamped to bytes
// where the grey takes them unclamped: the lookup and the final packs clamp as the bytes would be.
template<class M> struct CubicDown
{
    __m256 b[4];
    const float *r[4][3]; // in locals: the stores may alias anything
    ORLAVO_AVX2 CubicDown(const float *const rows[4][3], const int16_t w[4])
    {
        const float unit = 1.f / float(1 << 22);
        for (int t = 0; t < 4; ++t) {
            b[t] = _mm256_set1_ps(float(w[t]) * unit);
            for (int c = 0; c < 3; ++c)
                r[t][c] = rows[t][c];
        }
    }
    ORLAVO_AVX2 void at(int x, __m256 v[3], const Consts &k) const
    {
        for (int c = 0; c < 3; ++c) {
            // From the last tap up, each product and sum rounded apart.
            __m256 s = _mm256_mul_ps(_mm256_loadu_ps(r[3][c] + x), b[3]);
            s = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(r[2][c] + x), b[2]), s);
            s = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(r[1][c] + x), b[1]), s);
            s = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(r[0][c] + x), b[0]), s);
            v[c] = _mm256_round_ps(s, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
            if constexpr (M::blend && !M::lookup)
                v[c] = clamp_byte(v[c], k);
        }
    }
};

template<class M, class A>
ORLAVO_AVX2 int down_cubic(const float *const rows[4][3], const int16_t w[4], uint32_t *dst, int n,
                           const KernelParams &p, A ahead)
{
    if (n < 8)
        return 0;
    const Consts k = consts(p);
    const CubicDown<M> down(rows, w);
    // Each step sums the next eight pixels before it adjusts these: the adjusting's long chain
    // of dependent steps then overlaps the sums' loads and products (a sixth off the step).
    __m256 v[3];
    down.at(0, v, k);
    int x = 0;
    for (; x + 16 <= n; x += 8) {
        ahead.step();
        __m256 next[3];
        down.at(x + 8, next, k);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + x),
                            adjust_pack<M>(v[0], v[1], v[2], k));
        for (int c = 0; c < 3; ++c)
            v[c] = next[c];
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + x), adjust_pack<M>(v[0], v[1], v[2], k));
    return x + 8;
}

ORLAVO_AVX2 int down_cubic(const float *const rows[4][3], const int16_t w[4], uint32_t *dst, int n,
                           const KernelParams &p, const uint8_t *ahead, size_t bytes)
{
    return with_mode(p, [&](auto m) {
        using M = decltype(m);
        return ahead ? down_cubic<M>(rows, w, dst, n, p, Ahead(ahead, bytes, n / 8))
                     : down_cubic<M>(rows, w, dst, n, p, NoAhead {});
    });
}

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

// GCC 12's AVX-512 headers start many results from an undefined register, which its
// uninitialised-value warnings take for a read of an uninitialised value wherever they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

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

// Sixteen 32-bit values to bytes, those below 0 as 0 and those over 255 as 255.
ORLAVO_AVX512 inline __m128i to_bytes(__m512i v, const Consts512 &k)
{
    return _mm512_cvtusepi32_epi8(_mm512_max_epi32(v, k.zero));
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

// The first n of sixteen, 0 < n < 16.
inline __mmask16 first(int n)
{
    return __mmask16((1u << n) - 1);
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

ORLAVO_AVX512 int row_full512(const uint8_t *src, uint32_t *dst, int n, const KernelParams &p)
{
    return adjust_rows16(FullPixels(src), dst, n, p);
}

ORLAVO_AVX512 int row_half512(const uint8_t *a, const uint8_t *b, uint32_t *dst, int n,
                              const KernelParams &p)
{
    return adjust_rows16(HalfPixels(a, b), dst, n, p);
}

// Sixteen pixels of the bicubic step down from x: those of `m` alone at a row's end.
ORLAVO_AVX512 inline void cubic16(const float *const r[4][3], const __m512 b[4], size_t x,
                                  uint32_t *dst, const Consts512 &k, __mmask16 m)
{
    __m512i v[3];
    for (int c = 0; c < 3; ++c) {
        // From the last tap up, each product and sum rounded apart.
        __m512 s = _mm512_mul_ps(_mm512_maskz_loadu_ps(m, r[3][c] + x), b[3]);
        s = _mm512_add_ps(_mm512_mul_ps(_mm512_maskz_loadu_ps(m, r[2][c] + x), b[2]), s);
        s = _mm512_add_ps(_mm512_mul_ps(_mm512_maskz_loadu_ps(m, r[1][c] + x), b[1]), s);
        s = _mm512_add_ps(_mm512_mul_ps(_mm512_maskz_loadu_ps(m, r[0][c] + x), b[0]), s);
        v[c] = _mm512_cvtps_epi32(s);
    }
    adjust_store16(quads(v[0], v[1], v[2]), dst + x, k, m);
}

ORLAVO_AVX512 int down_cubic512(const float *const rows[4][3], const int16_t w[4], uint32_t *dst,
                                int n, const KernelParams &p)
{
    const Consts512 k = consts512(p);
    const float unit = 1.f / float(1 << 22);
    __m512 b[4];
    for (int t = 0; t < 4; ++t)
        b[t] = _mm512_set1_ps(float(w[t]) * unit);
    const float *r[4][3];
    for (int t = 0; t < 4; ++t)
        for (int c = 0; c < 3; ++c)
            r[t][c] = rows[t][c];
    // The whole steps apart from the row's end: a mask made and applied at every step cost an
    // eighth of the step.
    size_t x = 0;
    for (; x + 16 <= size_t(n); x += 16)
        cubic16(r, b, x, dst, k, 0xffff);
    if (x < size_t(n))
        cubic16(r, b, x, dst, k, first(n - int(x)));
    return n;
}

// Bilinear's 32 pixels a step as words packed to bytes: 128-bit lane l of one register holds the
// B of pixels 8l to 8l + 7, then their G; of the other, their R twice. These take the first
// sixteen pixels, then the second, to quads.
struct LinearQuads
{
    alignas(64) uint8_t first[64], second[64];
    LinearQuads()
    {
        for (int half = 0; half < 2; ++half)
            for (int i = 0; i < 16; ++i) {
                const int p = 16 * half + i, from = 16 * (p / 8) + p % 8;
                uint8_t *to = (half == 0 ? first : second) + 16 * (i / 4) + i % 4;
                to[0] = uint8_t(from);
                to[4] = uint8_t(from + 8);
                to[8] = uint8_t(64 + from);
                to[12] = 0;
            }
    }
};

// Thirty-two pixels of the bilinear step down from x, adjusted sixteen at a time: those of `m`
// alone at a row's end.
ORLAVO_AVX512 inline void linear32(const int16_t *const a[3], const int16_t *const b[3], __m512i b0,
                                   __m512i b1, size_t x, uint32_t *dst, const Consts512 &k,
                                   __m512i first, __m512i second, __mmask32 m)
{
    const __m512i two = _mm512_set1_epi16(2);
    __m512i v[3];
    for (int c = 0; c < 3; ++c) {
        const __m512i s0 = _mm512_maskz_loadu_epi16(m, a[c] + x);
        const __m512i s1 = _mm512_maskz_loadu_epi16(m, b[c] + x);
        const __m512i sum
            = _mm512_add_epi16(_mm512_mulhi_epi16(s0, b0), _mm512_mulhi_epi16(s1, b1));
        // Positive weights of 2048 in all keep the result within a byte.
        v[c] = _mm512_srai_epi16(_mm512_add_epi16(sum, two), 2);
    }
    const __m512i bg = _mm512_packus_epi16(v[0], v[1]), rr = _mm512_packus_epi16(v[2], v[2]);
    adjust_store16(_mm512_permutex2var_epi8(bg, first, rr), dst + x, k, __mmask16(m));
    if (m >> 16)
        adjust_store16(_mm512_permutex2var_epi8(bg, second, rr), dst + x + 16, k,
                       __mmask16(m >> 16));
}

ORLAVO_AVX512 int down_linear512(const int16_t *const r0[3], const int16_t *const r1[3], int16_t w0,
                                 int16_t w1, uint32_t *dst, int n, const KernelParams &p)
{
    const Consts512 k = consts512(p);
    const __m512i b0 = _mm512_set1_epi16(w0), b1 = _mm512_set1_epi16(w1);
    const int16_t *const a[3] = {r0[0], r0[1], r0[2]}, *const b[3] = {r1[0], r1[1], r1[2]};
    static const LinearQuads index;
    const __m512i first = _mm512_load_si512(index.first), second = _mm512_load_si512(index.second);
    // As down the bicubic rows, the row's end alone masked.
    size_t x = 0;
    for (; x + 32 <= size_t(n); x += 32)
        linear32(a, b, b0, b1, x, dst, k, first, second, ~__mmask32(0));
    if (x < size_t(n))
        linear32(a, b, b0, b1, x, dst, k, first, second, __mmask32((1u << (n - int(x))) - 1));
    return n;
}

// Byte i of channel c's plane is byte 3i + c of 192: the first permute takes those of the first
// 128 bytes, the second keeps them and takes the rest from the last 64.
struct SplitIndex
{
    alignas(64) uint8_t first[3][64], second[3][64];
    SplitIndex()
    {
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 64; ++i) {
                const int j = 3 * i + c;
                first[c][i] = uint8_t(j < 128 ? j : 0);
                second[c][i] = uint8_t(j < 128 ? i : 64 + j - 128);
            }
    }
};

ORLAVO_AVX512 int split512(const uint8_t *bgr, uint8_t *const planes[3], int n)
{
    static const SplitIndex index;
    __m512i first[3], second[3];
    for (int c = 0; c < 3; ++c) {
        first[c] = _mm512_load_si512(index.first[c]);
        second[c] = _mm512_load_si512(index.second[c]);
    }
    uint8_t *const out[3] = {planes[0], planes[1], planes[2]};
    int x = 0;
    for (; x + 64 <= n; x += 64) {
        const uint8_t *s = bgr + 3 * x;
        const __m512i a = _mm512_loadu_si512(s), b = _mm512_loadu_si512(s + 64),
                      c = _mm512_loadu_si512(s + 128);
        for (int ch = 0; ch < 3; ++ch)
            _mm512_storeu_si512(
                out[ch] + x,
                _mm512_permutex2var_epi8(_mm512_permutex2var_epi8(a, first[ch], b), second[ch], c));
    }
    uint8_t *const rest[3] = {out[0] + x, out[1] + x, out[2] + x};
    return x + split(bgr + 3 * x, rest, n - x);
}

// Sixteen output pixels' sums across of one channel into its row of the ring: as floats for the
// bicubic step down, shifted by 4 as words for the bilinear one.
template<class Out> ORLAVO_AVX512 inline void store_sums(Out *at, __m512i sum)
{
    if constexpr (std::is_same_v<Out, float>)
        _mm512_storeu_ps(at, _mm512_cvtepi32_ps(sum));
    else
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(at),
                            _mm512_cvtsepi32_epi16(_mm512_srai_epi32(sum, 4)));
}

// The sums across, sixteen output pixels a step where the plan has wide windows, the AVX2
// kernel's steps of eight elsewhere: floats (bicubic) or bilinear's words.
template<class Out>
ORLAVO_AVX512 void across512(const uint8_t *const planes[3], Out *const out[3], const ScalePlan &p,
                             int from, int to)
{
    constexpr bool cubic = std::is_same_v<Out, float>;
    const auto narrow = [&](int a, int b) {
        if constexpr (cubic)
            across_cubic(planes, out, AcrossTables(p), a, b);
        else
            across_linear(planes, out, AcrossTables(p), a, b);
    };
    const int end = std::min(to, p.wide_px) / 16 * 16;
    int x = from;
    if (x % 16 != 0 && x + 8 <= end) {
        narrow(x, x + 8);
        x += 8;
    }
    const int32_t *window = p.window64.data();
    const uint8_t *index01 = p.index01.data(), *index23 = p.index23.data();
    const int16_t *weight01 = p.weight01.data(), *weight23 = p.weight23.data();
    const uint8_t *const in[3] = {planes[0], planes[1], planes[2]};
    Out *const o[3] = {out[0], out[1], out[2]};
    for (; x + 16 <= end; x += 16) {
        const size_t g = size_t(x) / 16;
        const __m512i i01 = _mm512_loadu_si512(index01 + 64 * g);
        const __m512i w01 = _mm512_loadu_si512(weight01 + 2 * size_t(x));
        __m512i i23, w23;
        if constexpr (cubic) {
            i23 = _mm512_loadu_si512(index23 + 64 * g);
            w23 = _mm512_loadu_si512(weight23 + 2 * size_t(x));
        }
        for (int c = 0; c < 3; ++c) {
            const __m512i w = _mm512_loadu_si512(in[c] + window[g]);
            __m512i sum
                = _mm512_madd_epi16(_mm512_maskz_permutexvar_epi8(WORD_LOW_BYTES, i01, w), w01);
            if constexpr (cubic)
                sum = _mm512_add_epi32(
                    sum,
                    _mm512_madd_epi16(_mm512_maskz_permutexvar_epi8(WORD_LOW_BYTES, i23, w), w23));
            store_sums(o[c] + x, sum);
        }
    }
    if (x < to)
        narrow(x, to);
}

// The sums across straight from a source row's interleaved bytes, sixteen output pixels a step
// from `from` to `to` (multiples of 16 up to the plan's bgr_px): one window of 128 bytes serves
// the three channels, a channel's taps one byte past the last's. Read between the sums, the row's
// bytes came late: without the window two kilobytes on asked for as each is taken, this was no
// faster than the split it replaces. Past a row's end that is the next row, which comes next.
template<class Out>
ORLAVO_AVX512 void across_bgr512(const uint8_t *row, Out *const out[3], const ScalePlan &p,
                                 int from, int to)
{
    constexpr bool cubic = std::is_same_v<Out, float>;
    constexpr int AHEAD = 2048;
    const __m512i next_channel = _mm512_set1_epi8(1);
    const int32_t *window = p.window_bgr.data();
    const uint8_t *index01 = p.index_bgr01.data(), *index23 = p.index_bgr23.data();
    const int16_t *weight01 = p.weight01.data(), *weight23 = p.weight23.data();
    Out *const o[3] = {out[0], out[1], out[2]};
    for (int x = from; x < to; x += 16) {
        const size_t g = size_t(x) / 16;
        const uint8_t *s = row + 3 * size_t(window[g]);
        _mm_prefetch(reinterpret_cast<const char *>(s) + AHEAD, _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char *>(s) + AHEAD + 64, _MM_HINT_T0);
        // The row's last windows load only its own bytes.
        const int left = 3 * (p.sw - window[g]);
        __m512i lo, hi;
        if (left >= 128) {
            lo = _mm512_loadu_si512(s);
            hi = _mm512_loadu_si512(s + 64);
        } else {
            lo = _mm512_maskz_loadu_epi8(left >= 64 ? ~__mmask64(0) : (__mmask64(1) << left) - 1,
                                         s);
            hi = _mm512_maskz_loadu_epi8(left > 64 ? (__mmask64(1) << (left - 64)) - 1 : 0, s + 64);
        }
        __m512i i01 = _mm512_loadu_si512(index01 + 64 * g), i23 = i01;
        const __m512i w01 = _mm512_loadu_si512(weight01 + 2 * size_t(x));
        __m512i w23 = w01;
        if constexpr (cubic) {
            i23 = _mm512_loadu_si512(index23 + 64 * g);
            w23 = _mm512_loadu_si512(weight23 + 2 * size_t(x));
        }
        for (int c = 0; c < 3; ++c) {
            __m512i sum = _mm512_madd_epi16(
                _mm512_maskz_permutex2var_epi8(WORD_LOW_BYTES, lo, i01, hi), w01);
            if constexpr (cubic) {
                sum = _mm512_add_epi32(
                    sum,
                    _mm512_madd_epi16(_mm512_maskz_permutex2var_epi8(WORD_LOW_BYTES, lo, i23, hi),
                                      w23));
                i23 = _mm512_add_epi8(i23, next_channel);
            }
            store_sums(o[c] + x, sum);
            i01 = _mm512_add_epi8(i01, next_channel);
        }
    }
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

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

KernelLevel detect_level()
{
#if defined(__GNUC__) || defined(__clang__)
    // The library's checks include the system saving the registers across switches.
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma"))
        return KernelLevel::none;
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
        && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi"))
        return KernelLevel::avx512;
    return KernelLevel::avx2;
#elif defined(_MSC_VER)
    int r[4];
    __cpuid(r, 0);
    if (r[0] < 7)
        return KernelLevel::none;
    __cpuidex(r, 1, 0);
    const bool fma = r[2] & (1 << 12), os_saves = r[2] & (1 << 27), avx = r[2] & (1 << 28);
    __cpuidex(r, 7, 0);
    const bool avx2 = r[1] & (1 << 5);
    // The system must save the vector registers across switches, too.
    if (!(fma && os_saves && avx && avx2 && (_xgetbv(0) & 6) == 6))
        return KernelLevel::none;
    const bool f = r[1] & (1 << 16), bw = r[1] & (1 << 30), vl = r[1] & (1u << 31),
               vbmi = r[2] & (1 << 1);
    // Opmasks and all 512 bits of the 32 registers saved too.
    if (f && bw && vl && vbmi && (_xgetbv(0) & 0xe6) == 0xe6)
        return KernelLevel::avx512;
    return KernelLevel::avx2;
#else
    return KernelLevel::none;
#endif
}

KernelLevel best_level()
{
    static const KernelLevel best = detect_level();
    return best;
}

std::atomic<KernelLevel> level_in_use {best_level()};

bool wide()
{
    return level_in_use.load(std::memory_order_relaxed) == KernelLevel::avx512;
}

} // namespace

KernelLevel display_kernels_best()
{
    return best_level();
}

KernelLevel display_kernel_level()
{
    return level_in_use.load(std::memory_order_relaxed);
}

void set_display_kernel_level(KernelLevel level)
{
    level_in_use.store(std::min(level, best_level()), std::memory_order_relaxed);
}

bool display_kernels_available()
{
    return display_kernel_level() != KernelLevel::none;
}

int kernel_row(const uint8_t *src, uint32_t *dst, int n, const KernelParams &p)
{
    return wide() ? row_full512(src, dst, n, p) : row_full(src, dst, n, p);
}

int kernel_row_half(const uint8_t *a, const uint8_t *b, uint32_t *dst, int n, const KernelParams &p)
{
    return wide() ? row_half512(a, b, dst, n, p) : row_half(a, b, dst, n, p);
}

int kernel_split(const uint8_t *bgr, uint8_t *const planes[3], int n)
{
    return wide() ? split512(bgr, planes, n) : split(bgr, planes, n);
}

void kernel_across_linear(const uint8_t *const planes[3], int16_t *const out[3], const ScalePlan &p,
                          int from, int to)
{
    if (wide()) {
        across512(planes, out, p, from, to);
        return;
    }
    const int eight = std::clamp(p.eight_px, from, to);
    if (from < eight)
        across_eight(planes, out, EightTables(p), from, eight);
    if (eight < to)
        across_linear(planes, out, AcrossTables(p), eight, to);
}

void kernel_across_cubic(const uint8_t *const planes[3], float *const out[3], const ScalePlan &p,
                         int from, int to)
{
    if (wide())
        across512(planes, out, p, from, to);
    else
        across_cubic(planes, out, AcrossTables(p), from, to);
}

int kernel_bgr_px(const ScalePlan &p)
{
    return wide() ? p.bgr_px : 0;
}

void kernel_across_bgr_linear(const uint8_t *row, int16_t *const out[3], const ScalePlan &p,
                              int from, int to)
{
    across_bgr512(row, out, p, from, to);
}

void kernel_across_bgr_cubic(const uint8_t *row, float *const out[3], const ScalePlan &p, int from,
                             int to)
{
    across_bgr512(row, out, p, from, to);
}

int kernel_down_linear(const int16_t *const r0[3], const int16_t *const r1[3], int16_t w0,
                       int16_t w1, uint32_t *dst, int n, const KernelParams &p,
                       const uint8_t *ahead, size_t ahead_bytes)
{
    return wide() ? down_linear512(r0, r1, w0, w1, dst, n, p)
                  : down_linear(r0, r1, w0, w1, dst, n, p, ahead, ahead_bytes);
}

int kernel_down_cubic(const float *const rows[4][3], const int16_t w[4], uint32_t *dst, int n,
                      const KernelParams &p, const uint8_t *ahead, size_t ahead_bytes)
{
    return wide() ? down_cubic512(rows, w, dst, n, p)
                  : down_cubic(rows, w, dst, n, p, ahead, ahead_bytes);
}

void kernel_lookup_all(const KernelParams &p, uint8_t out[256])
{
    lookup_all(p, out);
}

void kernel_lookup_clamped_in(const KernelParams &p, uint8_t out[256])
{
    lookup_clamped_in(p, out);
}

void kernel_blend_all(const KernelParams &p, const uint8_t map[256], uint8_t out[65536])
{
    if (wide())
        blend_all512(p, map, out);
    else
        blend_all(p, map, out);
}

#else // not x86-64: the tables do all the work

KernelLevel display_kernels_best()
{
    return KernelLevel::none;
}
KernelLevel display_kernel_level()
{
    return KernelLevel::none;
}
void set_display_kernel_level(KernelLevel) { }
bool display_kernels_available()
{
    return false;
}
int kernel_row(const uint8_t *, uint32_t *, int, const KernelParams &)
{
    return 0;
}
int kernel_row_half(const uint8_t *, const uint8_t *, uint32_t *, int, const KernelParams &)
{
    return 0;
}
int kernel_split(const uint8_t *, uint8_t *const[3], int)
{
    return 0;
}
void kernel_across_linear(const uint8_t *const[3], int16_t *const[3], const ScalePlan &, int, int)
{ }
void kernel_across_cubic(const uint8_t *const[3], float *const[3], const ScalePlan &, int, int) { }
int kernel_bgr_px(const ScalePlan &)
{
    return 0;
}
void kernel_across_bgr_linear(const uint8_t *, int16_t *const[3], const ScalePlan &, int, int) { }
void kernel_across_bgr_cubic(const uint8_t *, float *const[3], const ScalePlan &, int, int) { }
int kernel_down_linear(const int16_t *const[3], const int16_t *const[3], int16_t, int16_t,
                       uint32_t *, int, const KernelParams &, const uint8_t *, size_t)
{
    return 0;
}
int kernel_down_cubic(const float *const[4][3], const int16_t[4], uint32_t *, int,
                      const KernelParams &, const uint8_t *, size_t)
{
    return 0;
}
void kernel_lookup_all(const KernelParams &, uint8_t[256]) { }
void kernel_lookup_clamped_in(const KernelParams &, uint8_t[256]) { }
void kernel_blend_all(const KernelParams &, const uint8_t[256], uint8_t[65536]) { }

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
