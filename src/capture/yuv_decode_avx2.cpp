#include "yuv_kernels.h"

// The rows of yuv_kernels.h with AVX2, sixteen pixels a step, in the same arithmetic as the plain
// rows: each step gives the same bytes.

#if defined(__x86_64__) || defined(_M_X64)
#define ORLAVO_YUV_AVX2 1
#include <immintrin.h>
#if defined(__GNUC__) || defined(__clang__)
#define ORLAVO_AVX2 __attribute__((target("avx2")))
#else
#include <intrin.h>
#define ORLAVO_AVX2
#endif
#endif

#ifdef ORLAVO_YUV_AVX2

namespace {

struct Consts
{
    __m256i ky, y_add, r_v, g_u, g_v, b_u, c256, y_mask;
    // Per 128-bit half: U0 V0 U1 V1 … on 16-bit lanes to U0 U1 U2 U3 V0 V1 V2 V3.
    __m256i split;
    // Per half: B0–B7 G0–G7 and R0–R7 to the first 16 and the next 8 bytes of B G R pixels.
    __m256i bg_lo, r_lo, bg_hi, r_hi;
};

ORLAVO_AVX2 Consts consts(const YuvCoefficients &k)
{
    Consts c;
    c.ky = _mm256_set1_epi16(k.ky);
    c.y_add = _mm256_set1_epi16(k.y_add);
    c.r_v = _mm256_set1_epi16(k.r_v);
    c.g_u = _mm256_set1_epi16(k.g_u);
    c.g_v = _mm256_set1_epi16(k.g_v);
    c.b_u = _mm256_set1_epi16(k.b_u);
    c.c256 = _mm256_set1_epi16(256);
    c.y_mask = _mm256_set1_epi16(0x00ff);
    c.split = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15, 0, 1, 4, 5, 8,
                               9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
    const char z = -128; // a shuffle's zero
    c.bg_lo = _mm256_setr_epi8(0, 8, z, 1, 9, z, 2, 10, z, 3, 11, z, 4, 12, z, 5, 0, 8, z, 1, 9, z,
                               2, 10, z, 3, 11, z, 4, 12, z, 5);
    c.r_lo = _mm256_setr_epi8(z, z, 0, z, z, 1, z, z, 2, z, z, 3, z, z, 4, z, z, z, 0, z, z, 1, z,
                              z, 2, z, z, 3, z, z, 4, z);
    c.bg_hi = _mm256_setr_epi8(13, z, 6, 14, z, 7, 15, z, z, z, z, z, z, z, z, z, 13, z, 6, 14, z,
                               7, 15, z, z, z, z, z, z, z, z, z);
    c.r_hi = _mm256_setr_epi8(z, 5, z, z, 6, z, z, 7, z, z, z, z, z, z, z, z, z, 5, z, z, 6, z, z,
                              7, z, z, z, z, z, z, z, z);
    return c;
}

// Sixteen pixels from their luma and doubled chroma on 16-bit lanes, pixels 0–7 in the low half
// and 8–15 in the high one: B and G packed to bytes, per half B0–B7 G0–G7, and R, per half
// R0–R7 twice.
ORLAVO_AVX2 inline void levels16(__m256i y, __m256i cb2, __m256i cr2, const Consts &c, __m256i &bg,
                                 __m256i &r8)
{
    const __m256i yt
        = _mm256_add_epi16(_mm256_mulhrs_epi16(_mm256_slli_epi16(y, 7), c.ky), c.y_add);
    const __m256i u = _mm256_slli_epi16(_mm256_sub_epi16(cb2, c.c256), 7);
    const __m256i v = _mm256_slli_epi16(_mm256_sub_epi16(cr2, c.c256), 7);
    const __m256i r = _mm256_adds_epi16(yt, _mm256_mulhrs_epi16(v, c.r_v));
    const __m256i g = _mm256_adds_epi16(
        yt, _mm256_adds_epi16(_mm256_mulhrs_epi16(u, c.g_u), _mm256_mulhrs_epi16(v, c.g_v)));
    const __m256i b = _mm256_adds_epi16(yt, _mm256_mulhrs_epi16(u, c.b_u));
    bg = _mm256_packus_epi16(_mm256_srai_epi16(b, 6), _mm256_srai_epi16(g, 6));
    const __m256i rr = _mm256_srai_epi16(r, 6);
    r8 = _mm256_packus_epi16(rr, rr);
}

// Where sixteen pixels go: 48 bytes of B G R from pixel x of a row.
struct Packed
{
    uint8_t *dst;

    ORLAVO_AVX2 void put(__m256i y, __m256i cb2, __m256i cr2, int x, const Consts &c) const
    {
        __m256i bg, r8;
        levels16(y, cb2, cr2, c, bg, r8);
        const __m256i lo
            = _mm256_or_si256(_mm256_shuffle_epi8(bg, c.bg_lo), _mm256_shuffle_epi8(r8, c.r_lo));
        const __m256i hi
            = _mm256_or_si256(_mm256_shuffle_epi8(bg, c.bg_hi), _mm256_shuffle_epi8(r8, c.r_hi));
        uint8_t *d = dst + 3 * size_t(x);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d), _mm256_castsi256_si128(lo));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(d + 16), _mm256_castsi256_si128(hi));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + 24), _mm256_extracti128_si256(lo, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(d + 40), _mm256_extracti128_si256(hi, 1));
    }
};

// Or 16 bytes into each of three planes, B, G and R, from pixel x: no interleaving, which the
// display pass would only undo.
struct Planes
{
    uint8_t *const *planes;

    ORLAVO_AVX2 void put(__m256i y, __m256i cb2, __m256i cr2, int x, const Consts &c) const
    {
        __m256i bg, r8;
        levels16(y, cb2, cr2, c, bg, r8);
        const __m256i b_g = _mm256_permute4x64_epi64(bg, 0xd8); // B0–B15, G0–G15
        const __m256i rr = _mm256_permute4x64_epi64(r8, 0xd8);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(planes[0] + x), _mm256_castsi256_si128(b_g));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(planes[1] + x),
                         _mm256_extracti128_si256(b_g, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(planes[2] + x), _mm256_castsi256_si128(rr));
    }
};

// The co-sited chroma of sixteen pixels: `pairs` holds the Cb Cr of their eight pairs and
// `next` those of the pairs after each, on 16-bit lanes, pairs 0–3 in the low half and 4–7 in
// the high one. Even pixels take twice their pair's sample, odd ones the sum with the next.
ORLAVO_AVX2 inline void cosited(__m256i pairs, __m256i next, __m256i &cb2, __m256i &cr2,
                                const Consts &c)
{
    const __m256i a = _mm256_shuffle_epi8(pairs, c.split);
    const __m256i n = _mm256_shuffle_epi8(next, c.split);
    const __m256i twice = _mm256_add_epi16(a, a), sum = _mm256_add_epi16(a, n);
    cb2 = _mm256_unpacklo_epi16(twice, sum);
    cr2 = _mm256_unpackhi_epi16(twice, sum);
}

template<class Out>
ORLAVO_AVX2 int yuyv_row(const uint8_t *src, const Out &out, int width, const YuvCoefficients &k)
{
    const Consts c = consts(k);
    const int pairs = (width + 1) / 2;
    // Each pair's 32 bits after it, the last pair after itself.
    const __m256i shift_pair = _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 7);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + 2 * x));
        // The next pair is read when the row has one; the row's last sixteen pixels of an even
        // width end on its last pair.
        const __m256i n = x + 18 <= 2 * pairs
            ? _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + 2 * x + 4))
            : _mm256_permutevar8x32_epi32(p, shift_pair);
        __m256i cb2, cr2;
        cosited(_mm256_srli_epi16(p, 8), _mm256_srli_epi16(n, 8), cb2, cr2, c);
        out.put(_mm256_and_si256(p, c.y_mask), cb2, cr2, x, c);
    }
    return x;
}

template<class Out>
ORLAVO_AVX2 int nv12_row(const uint8_t *y, const uint8_t *uv, const Out &out, int width,
                         const YuvCoefficients &k)
{
    const Consts c = consts(k);
    const int pairs = (width + 1) / 2;
    const __m128i shift_pair
        = _mm_setr_epi8(2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 14, 15);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i *>(uv + x));
        const __m128i n = x + 18 <= 2 * pairs
            ? _mm_loadu_si128(reinterpret_cast<const __m128i *>(uv + x + 2))
            : _mm_shuffle_epi8(p, shift_pair);
        __m256i cb2, cr2;
        cosited(_mm256_cvtepu8_epi16(p), _mm256_cvtepu8_epi16(n), cb2, cr2, c);
        const __m256i yv
            = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(y + x)));
        out.put(yv, cb2, cr2, x, c);
    }
    return x;
}

template<class Out>
ORLAVO_AVX2 int planar_row(const uint8_t *y, const uint8_t *cb, const uint8_t *cr, const Out &out,
                           int width, bool half, const YuvCoefficients &k)
{
    const Consts c = consts(k);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        __m128i b, r;
        if (half) {
            const __m128i b8 = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(cb + x / 2));
            const __m128i r8 = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(cr + x / 2));
            b = _mm_unpacklo_epi8(b8, b8);
            r = _mm_unpacklo_epi8(r8, r8);
        } else {
            b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(cb + x));
            r = _mm_loadu_si128(reinterpret_cast<const __m128i *>(cr + x));
        }
        const __m256i b16 = _mm256_cvtepu8_epi16(b), r16 = _mm256_cvtepu8_epi16(r);
        const __m256i yv
            = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(y + x)));
        out.put(yv, _mm256_add_epi16(b16, b16), _mm256_add_epi16(r16, r16), x, c);
    }
    return x;
}

} // namespace

ORLAVO_AVX2 int yuyv_row_avx2(const uint8_t *src, uint8_t *dst, int width, const YuvCoefficients &k)
{
    return yuyv_row(src, Packed {dst}, width, k);
}

ORLAVO_AVX2 int nv12_row_avx2(const uint8_t *y, const uint8_t *uv, uint8_t *dst, int width,
                              const YuvCoefficients &k)
{
    return nv12_row(y, uv, Packed {dst}, width, k);
}

ORLAVO_AVX2 int planar_row_avx2(const uint8_t *y, const uint8_t *cb, const uint8_t *cr,
                                uint8_t *dst, int width, bool half, const YuvCoefficients &k)
{
    return planar_row(y, cb, cr, Packed {dst}, width, half, k);
}

ORLAVO_AVX2 int yuyv_planes_avx2(const uint8_t *src, uint8_t *const planes[3], int width,
                                 const YuvCoefficients &k)
{
    return yuyv_row(src, Planes {planes}, width, k);
}

ORLAVO_AVX2 int nv12_planes_avx2(const uint8_t *y, const uint8_t *uv, uint8_t *const planes[3],
                                 int width, const YuvCoefficients &k)
{
    return nv12_row(y, uv, Planes {planes}, width, k);
}

ORLAVO_AVX2 int planar_planes_avx2(const uint8_t *y, const uint8_t *cb, const uint8_t *cr,
                                   uint8_t *const planes[3], int width, bool half,
                                   const YuvCoefficients &k)
{
    return planar_row(y, cb, cr, Planes {planes}, width, half, k);
}

bool yuv_kernels_supported()
{
#if defined(__GNUC__) || defined(__clang__)
    // The library's check includes the system saving the registers across switches.
    static const bool avx2 = __builtin_cpu_supports("avx2");
#else
    static const bool avx2 = [] {
        int r[4];
        __cpuid(r, 0);
        if (r[0] < 7)
            return false;
        __cpuidex(r, 1, 0);
        const bool os_saves = r[2] & (1 << 27), avx = r[2] & (1 << 28);
        if (!os_saves || !avx || (_xgetbv(0) & 6) != 6)
            return false;
        __cpuidex(r, 7, 0);
        return (r[1] & (1 << 5)) != 0;
    }();
#endif
    return avx2;
}

#else

int yuyv_row_avx2(const uint8_t *, uint8_t *, int, const YuvCoefficients &)
{
    return 0;
}

int nv12_row_avx2(const uint8_t *, const uint8_t *, uint8_t *, int, const YuvCoefficients &)
{
    return 0;
}

int planar_row_avx2(const uint8_t *, const uint8_t *, const uint8_t *, uint8_t *, int, bool,
                    const YuvCoefficients &)
{
    return 0;
}

int yuyv_planes_avx2(const uint8_t *, uint8_t *const[3], int, const YuvCoefficients &)
{
    return 0;
}

int nv12_planes_avx2(const uint8_t *, const uint8_t *, uint8_t *const[3], int,
                     const YuvCoefficients &)
{
    return 0;
}

int planar_planes_avx2(const uint8_t *, const uint8_t *, const uint8_t *, uint8_t *const[3], int,
                       bool, const YuvCoefficients &)
{
    return 0;
}

bool yuv_kernels_supported()
{
    return false;
}

#endif
