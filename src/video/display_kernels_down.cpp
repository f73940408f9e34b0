// The steps down of the scaling kernels: an output row from two (bilinear) or four (bicubic) rows
// of each channel's sums across, weighted, rounded and adjusted on their way out. They take rows
// that the sums across (display_kernels_across.cpp) wrote once for several output rows.
#include "display_kernels_common.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#ifdef ORLAVO_X86

namespace display_kernels_detail {

namespace {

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

} // namespace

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

namespace {

ORLAVO_AVX2 inline __m256 clamp_byte(__m256 v, const Consts &k)
{
    return _mm256_min_ps(_mm256_max_ps(v, k.f0), k.f255);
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

} // namespace

ORLAVO_AVX2 int down_cubic(const float *const rows[4][3], const int16_t w[4], uint32_t *dst, int n,
                           const KernelParams &p, const uint8_t *ahead, size_t bytes)
{
    return with_mode(p, [&](auto m) {
        using M = decltype(m);
        return ahead ? down_cubic<M>(rows, w, dst, n, p, Ahead(ahead, bytes, n / 8))
                     : down_cubic<M>(rows, w, dst, n, p, NoAhead {});
    });
}

ORLAVO_AVX512_WARNINGS_OFF

namespace {

// The first n of sixteen, 0 < n < 16.
inline __mmask16 first(int n)
{
    return __mmask16((1u << n) - 1);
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

} // namespace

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

namespace {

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

} // namespace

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

ORLAVO_AVX512_WARNINGS_ON

} // namespace display_kernels_detail

#endif
