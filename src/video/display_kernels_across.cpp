// A source row's bytes to its three channels apart, and the sums across of the scaling kernels:
// each output pixel's source taps weighted, per channel, from the split planes or (AVX-512) from
// the row itself. They write rows of sums that the steps down (display_kernels_down.cpp) take
// several output rows from, so they run once per source row, not per output row.
#include "display_kernels_common.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#ifdef ORLAVO_X86

namespace display_kernels_detail {

namespace {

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

} // namespace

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

namespace {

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

} // namespace

ORLAVO_AVX2 void across_linear(const uint8_t *const planes[3], int16_t *const out[3],
                               const ScalePlan &p, int from, int to)
{
    const AcrossTables t(p);
    if (t.paired) {
        across_linear<Halves::one>(planes, out, t, from, to);
    } else {
        const int wide = first_wide(t.window, 4, from, to);
        across_linear<Halves::two>(planes, out, t, from, wide);
        across_linear<Halves::two_wide>(planes, out, t, wide, to);
    }
}

namespace {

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

} // namespace

ORLAVO_AVX2 void across_eight(const uint8_t *const planes[3], int16_t *const out[3],
                              const ScalePlan &p, int from, int to)
{
    const EightTables t(p);
    const int wide = first_wide(t.window, 8, from, to);
    across_eight<Halves::two>(planes, out, t, from, wide);
    across_eight<Halves::two_wide>(planes, out, t, wide, to);
}

// The bicubic sums keep the insert: with two shuffles and multiply-adds a window, the blend's
// extra step cost them more than the insert.
ORLAVO_AVX2 void across_cubic(const uint8_t *const planes[3], float *const out[3],
                              const ScalePlan &p, int from, int to)
{
    const AcrossTables t(p);
    if (t.paired)
        across_cubic<Halves::one>(planes, out, t, from, to);
    else
        across_cubic<Halves::two>(planes, out, t, from, to);
}

ORLAVO_AVX512_WARNINGS_OFF

namespace {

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

} // namespace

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

namespace {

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

} // namespace

// The sums across, sixteen output pixels a step where the plan has wide windows, the AVX2
// kernel's steps of eight elsewhere: floats (bicubic) or bilinear's words.
template<class Out>
ORLAVO_AVX512 void across512(const uint8_t *const planes[3], Out *const out[3], const ScalePlan &p,
                             int from, int to)
{
    constexpr bool cubic = std::is_same_v<Out, float>;
    const auto narrow = [&](int a, int b) {
        if constexpr (cubic)
            across_cubic(planes, out, p, a, b);
        else
            across_linear(planes, out, p, a, b);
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

template void across512(const uint8_t *const[3], int16_t *const[3], const ScalePlan &, int, int);
template void across512(const uint8_t *const[3], float *const[3], const ScalePlan &, int, int);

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

template void across_bgr512(const uint8_t *, int16_t *const[3], const ScalePlan &, int, int);
template void across_bgr512(const uint8_t *, float *const[3], const ScalePlan &, int, int);

ORLAVO_AVX512_WARNINGS_ON

} // namespace display_kernels_detail

#endif
