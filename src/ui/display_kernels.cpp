#include "display_kernels.h"

#include <cstddef>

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

#ifdef ORLAVO_X86

namespace {

// BGR2GRAY's 15-bit fixed-point weights, with the rounding half.
constexpr int GREY_B = 3735, GREY_G = 19235, GREY_R = 9798, GREY_HALF = 1 << 14, GREY_SHIFT = 15;

struct Consts
{
    __m256i perm, mask_b, mask_g, mask_r, zero, max, opaque, wb, wg, wr, half, two;
    __m256 c, bright, k128, f0, f255, alpha, beta;
};

ORLAVO_AVX2 inline Consts consts(const KernelParams &p)
{
    Consts k;
    // Bytes 0..11 (pixels 0 to 3) to the low half, 12..23 (4 to 7) to the high half; then each
    // channel of a pixel to its own 32-bit lane.
    k.perm = _mm256_setr_epi32(0, 1, 2, 3, 3, 4, 5, 6);
    k.mask_b = _mm256_setr_epi8(0, -1, -1, -1, 3, -1, -1, -1, 6, -1, -1, -1, 9, -1, -1, -1, 0, -1,
                                -1, -1, 3, -1, -1, -1, 6, -1, -1, -1, 9, -1, -1, -1);
    k.mask_g = _mm256_setr_epi8(1, -1, -1, -1, 4, -1, -1, -1, 7, -1, -1, -1, 10, -1, -1, -1, 1, -1,
                                -1, -1, 4, -1, -1, -1, 7, -1, -1, -1, 10, -1, -1, -1);
    k.mask_r = _mm256_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1, 2, -1,
                                -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1);
    k.zero = _mm256_setzero_si256();
    k.max = _mm256_set1_epi32(255);
    k.opaque = _mm256_set1_epi32(static_cast<int>(0xff000000u));
    k.wb = _mm256_set1_epi32(GREY_B);
    k.wg = _mm256_set1_epi32(GREY_G);
    k.wr = _mm256_set1_epi32(GREY_R);
    k.half = _mm256_set1_epi32(GREY_HALF);
    k.two = _mm256_set1_epi32(2);
    k.c = _mm256_set1_ps(p.contrast);
    k.bright = _mm256_set1_ps(p.bright);
    k.k128 = _mm256_set1_ps(128.0f);
    k.f0 = _mm256_setzero_ps();
    k.f255 = _mm256_set1_ps(255.0f);
    k.alpha = _mm256_set1_ps(p.alpha);
    k.beta = _mm256_set1_ps(p.beta);
    return k;
}

// ((x − 128)·c + 128) + bright, clamped to 0..255, truncated: each step rounded apart.
ORLAVO_AVX2 inline __m256i lookup(__m256i x, const Consts &k)
{
    __m256 v = _mm256_sub_ps(_mm256_cvtepi32_ps(x), k.k128);
    v = _mm256_mul_ps(v, k.c);
    v = _mm256_add_ps(v, k.k128);
    v = _mm256_add_ps(v, k.bright);
    v = _mm256_min_ps(_mm256_max_ps(v, k.f0), k.f255);
    return _mm256_cvttps_epi32(v);
}

// value·alpha + (grey·beta), rounded half to even, saturated to a byte.
ORLAVO_AVX2 inline __m256i blend(__m256i v, __m256 grey_beta, const Consts &k)
{
    const __m256i r
        = _mm256_cvtps_epi32(_mm256_fmadd_ps(_mm256_cvtepi32_ps(v), k.alpha, grey_beta));
    return _mm256_min_epi32(_mm256_max_epi32(r, k.zero), k.max);
}

// Three channels of eight pixels (one per 32-bit lane, 0..255) to eight B, G, R, 255 words.
ORLAVO_AVX2 inline __m256i adjust_pack(__m256i b, __m256i g, __m256i r, const KernelParams &p,
                                       const Consts &k)
{
    if (p.lookup) {
        b = lookup(b, k);
        g = lookup(g, k);
        r = lookup(r, k);
    }
    if (p.blend) {
        const __m256i sum = _mm256_add_epi32(
            _mm256_add_epi32(_mm256_mullo_epi32(b, k.wb), _mm256_mullo_epi32(g, k.wg)),
            _mm256_add_epi32(_mm256_mullo_epi32(r, k.wr), k.half));
        const __m256 grey_beta
            = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(sum, GREY_SHIFT)), k.beta);
        b = blend(b, grey_beta, k);
        g = blend(g, grey_beta, k);
        r = blend(r, grey_beta, k);
    }
    return _mm256_or_si256(_mm256_or_si256(b, _mm256_slli_epi32(g, 8)),
                           _mm256_or_si256(_mm256_slli_epi32(r, 16), k.opaque));
}

// Eight pixels at `s` (reads 32 bytes) as their three channels.
ORLAVO_AVX2 inline void load8(const uint8_t *s, const Consts &k, __m256i &b, __m256i &g, __m256i &r)
{
    const __m256i raw = _mm256_permutevar8x32_epi32(
        _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s)), k.perm);
    b = _mm256_shuffle_epi8(raw, k.mask_b);
    g = _mm256_shuffle_epi8(raw, k.mask_g);
    r = _mm256_shuffle_epi8(raw, k.mask_r);
}

ORLAVO_AVX2 int row_full(const uint8_t *src, uint32_t *dst, int n, const KernelParams &p)
{
    const Consts k = consts(p);
    int x = 0;
    // A load reads 32 bytes for 24: stop while 8 spare bytes remain in the row.
    for (; x + 11 <= n; x += 8) {
        __m256i b, g, r;
        load8(src + 3 * x, k, b, g, r);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + x), adjust_pack(b, g, r, p, k));
    }
    return x;
}

ORLAVO_AVX2 int row_half(const uint8_t *a, const uint8_t *b, uint32_t *dst, int n,
                         const KernelParams &p)
{
    const Consts k = consts(p);
    int x = 0;
    // Sixteen source pixels (48 bytes, read as two 32-byte loads) per eight output pixels.
    for (; x + 10 <= n; x += 8) {
        const uint8_t *pa = a + 6 * x, *pb = b + 6 * x;
        __m256i a0[3], a1[3], b0[3], b1[3], m[3];
        load8(pa, k, a0[0], a0[1], a0[2]);
        load8(pa + 24, k, a1[0], a1[1], a1[2]);
        load8(pb, k, b0[0], b0[1], b0[2]);
        load8(pb + 24, k, b1[0], b1[1], b1[2]);
        for (int c = 0; c < 3; ++c) {
            // Pairs within each half: source pixels 0+1, 2+3, 8+9, 10+11 | 4+5, 6+7, 12+13,
            // 14+15; the 64-bit shuffle puts them back in order.
            const __m256i sum = _mm256_add_epi32(_mm256_hadd_epi32(a0[c], a1[c]),
                                                 _mm256_hadd_epi32(b0[c], b1[c]));
            m[c] = _mm256_permute4x64_epi64(_mm256_srli_epi32(_mm256_add_epi32(sum, k.two), 2),
                                            0xD8);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + x),
                            adjust_pack(m[0], m[1], m[2], p, k));
    }
    return x;
}

// 16 bytes at `lo` in the low half, 16 at `hi` in the high half.
ORLAVO_AVX2 inline __m256i load2(const uint8_t *lo, const uint8_t *hi)
{
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(lo))),
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(hi)), 1);
}

ORLAVO_AVX2 int row_two_thirds(const uint8_t *a, const uint8_t *b, bool odd_row, uint32_t *dst,
                               int n, const KernelParams &p)
{
    const Consts k = consts(p);
    // Pixels L and L + 1 of the source for output pixel o: L = 0, 1, 3, 4 in each half, read
    // as L's bytes from one load and L + 1's from a load three bytes further.
    const __m256i pick[3]
        = {_mm256_setr_epi8(0, -1, -1, -1, 3, -1, -1, -1, 9, -1, -1, -1, 12, -1, -1, -1, 0, -1, -1,
                            -1, 3, -1, -1, -1, 9, -1, -1, -1, 12, -1, -1, -1),
           _mm256_setr_epi8(1, -1, -1, -1, 4, -1, -1, -1, 10, -1, -1, -1, 13, -1, -1, -1, 1, -1, -1,
                            -1, 4, -1, -1, -1, 10, -1, -1, -1, 13, -1, -1, -1),
           _mm256_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 11, -1, -1, -1, 14, -1, -1, -1, 2, -1, -1,
                            -1, 5, -1, -1, -1, 11, -1, -1, -1, 14, -1, -1, -1)};
    // Horizontal weights over 16 (1536 and 512 of 2048): even outputs lean left, odd ones right.
    const __m256i w_left = _mm256_setr_epi32(96, 32, 96, 32, 96, 32, 96, 32);
    const __m256i w_right = _mm256_setr_epi32(32, 96, 32, 96, 32, 96, 32, 96);
    const __m256i w_top = _mm256_set1_epi32(odd_row ? 512 : 1536);
    const __m256i w_bottom = _mm256_set1_epi32(odd_row ? 1536 : 512);
    int x = 0;
    // Twelve source pixels per eight outputs; the loads reach 37 bytes past the block's start.
    for (; x + 9 <= n; x += 8) {
        const size_t at = size_t(x) / 2 * 9;
        const __m256i al = load2(a + at, a + at + 18), ar = load2(a + at + 3, a + at + 21);
        const __m256i bl = load2(b + at, b + at + 18), br = load2(b + at + 3, b + at + 21);
        __m256i v[3];
        for (int c = 0; c < 3; ++c) {
            const __m256i ha
                = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_shuffle_epi8(al, pick[c]), w_left),
                                   _mm256_mullo_epi32(_mm256_shuffle_epi8(ar, pick[c]), w_right));
            const __m256i hb
                = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_shuffle_epi8(bl, pick[c]), w_left),
                                   _mm256_mullo_epi32(_mm256_shuffle_epi8(br, pick[c]), w_right));
            const __m256i sum
                = _mm256_add_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(ha, w_top), 16),
                                   _mm256_srli_epi32(_mm256_mullo_epi32(hb, w_bottom), 16));
            v[c] = _mm256_srli_epi32(_mm256_add_epi32(sum, k.two), 2);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + x),
                            adjust_pack(v[0], v[1], v[2], p, k));
    }
    return x;
}

ORLAVO_AVX2 void lookup_all(const KernelParams &p, uint8_t out[256])
{
    const Consts k = consts(p);
    alignas(32) int32_t v[8];
    for (int x = 0; x < 256; x += 8) {
        const __m256i in
            = _mm256_add_epi32(_mm256_set1_epi32(x), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        _mm256_store_si256(reinterpret_cast<__m256i *>(v), p.lookup ? lookup(in, k) : in);
        for (int i = 0; i < 8; ++i)
            out[x + i] = static_cast<uint8_t>(v[i]);
    }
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
            _mm256_store_si256(reinterpret_cast<__m256i *>(v), blend(in, grey_beta, k));
            for (int i = 0; i < 8; ++i)
                out[g * 256 + x + i] = static_cast<uint8_t>(v[i]);
        }
    }
}

} // namespace

bool display_kernels_available()
{
#if defined(__GNUC__) || defined(__clang__)
    static const bool ok = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return ok;
#elif defined(_MSC_VER)
    static const bool ok = [] {
        int r[4];
        __cpuid(r, 0);
        if (r[0] < 7)
            return false;
        __cpuidex(r, 1, 0);
        const bool fma = r[2] & (1 << 12), os_saves = r[2] & (1 << 27), avx = r[2] & (1 << 28);
        __cpuidex(r, 7, 0);
        const bool avx2 = r[1] & (1 << 5);
        // The system must save the vector registers across switches, too.
        return fma && os_saves && avx && avx2 && (_xgetbv(0) & 6) == 6;
    }();
    return ok;
#else
    return false;
#endif
}

int kernel_row(const uint8_t *src, uint32_t *dst, int n, const KernelParams &p)
{
    return row_full(src, dst, n, p);
}

int kernel_row_half(const uint8_t *a, const uint8_t *b, uint32_t *dst, int n, const KernelParams &p)
{
    return row_half(a, b, dst, n, p);
}

int kernel_row_two_thirds(const uint8_t *a, const uint8_t *b, bool odd_row, uint32_t *dst, int n,
                          const KernelParams &p)
{
    return row_two_thirds(a, b, odd_row, dst, n, p);
}

void kernel_lookup_all(const KernelParams &p, uint8_t out[256])
{
    lookup_all(p, out);
}

void kernel_blend_all(const KernelParams &p, const uint8_t map[256], uint8_t out[65536])
{
    blend_all(p, map, out);
}

#else // not x86-64: the tables do all the work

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
int kernel_row_two_thirds(const uint8_t *, const uint8_t *, bool, uint32_t *, int,
                          const KernelParams &)
{
    return 0;
}
void kernel_lookup_all(const KernelParams &, uint8_t[256]) { }
void kernel_blend_all(const KernelParams &, const uint8_t[256], uint8_t[65536]) { }

#endif
