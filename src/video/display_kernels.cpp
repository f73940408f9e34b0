// The kernels' level, chosen at run time: the widest this processor runs, or the one tests and
// benchmarks lowered it to; and the public kernels, each of which hands its row to that level's
// kernel of the step (display_kernels_adjust.cpp, display_kernels_across.cpp,
// display_kernels_down.cpp).
#include "display_kernels_common.h"

#include <algorithm>
#include <atomic>

#ifdef ORLAVO_X86

using namespace display_kernels_detail;

namespace {

// The tests run from narrow to wide: without AVX2 and FMA the answer is none whatever else the
// processor has, and avx512 needs all four of its extensions. One missing, say VBMI, leaves avx2.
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
    // Leaf 0 returns the highest leaf in r[0]; leaf 7, read below, means nothing on a processor
    // that stops short of it.
    if (r[0] < 7)
        return KernelLevel::none;
    __cpuidex(r, 1, 0);
    // Copied out now because the next query overwrites r. os_saves also has to be tested before
    // _xgetbv runs, as that instruction faults where the system has not enabled it; the && order
    // below sees to that.
    const bool fma = r[2] & (1 << 12), os_saves = r[2] & (1 << 27), avx = r[2] & (1 << 28);
    __cpuidex(r, 7, 0);
    const bool avx2 = r[1] & (1 << 5);
    // The system must save the vector registers across switches, too.
    if (!(fma && os_saves && avx && avx2 && (_xgetbv(0) & 6) == 6))
        return KernelLevel::none;
    // Still leaf 7: r[1] is EBX and r[2] is ECX. Bit 31 is shifted as unsigned to stay clear of
    // the sign bit.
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
    // A function-local static, so detection runs once, at the first call, even when that call
    // comes from the initialiser of level_in_use.
    static const KernelLevel best = detect_level();
    return best;
}

std::atomic<KernelLevel> level_in_use {best_level()};

bool wide()
{
    // Relaxed order is enough: the level is a single value that publishes no other data.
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
    // The minimum relies on the enumerators rising from none to avx512. Asking for avx512 where
    // the best is avx2 stores avx2, and a lowered level can be raised again up to the best.
    level_in_use.store(std::min(level, best_level()), std::memory_order_relaxed);
}

bool display_kernels_available()
{
    return display_kernel_level() != KernelLevel::none;
}

// Only avx512 is told apart here: at level none this would still run the AVX2 kernel, so callers
// check display_kernels_available() first. The same holds for the other kernels below that choose
// by wide().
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
    // Splits the range at the plan's eight_px. With eight_px 160, a call for 0 to 200 does 0 to
    // 160 in groups of eight and 160 to 200 in groups of four; a call for 176 to 200 clamps to 176
    // and skips the first part.
    const int eight = std::clamp(p.eight_px, from, to);
    if (from < eight)
        across_eight(planes, out, p, from, eight);
    if (eight < to)
        across_linear(planes, out, p, eight, to);
}

void kernel_across_cubic(const uint8_t *const planes[3], float *const out[3], const ScalePlan &p,
                         int from, int to)
{
    if (wide())
        across512(planes, out, p, from, to);
    else
        across_cubic(planes, out, p, from, to);
}

// At 0 the caller has no pixels to take from the unsplit row, which keeps the two kernels below
// from being called without AVX-512.
int kernel_bgr_px(const ScalePlan &p)
{
    return wide() ? p.bgr_px : 0;
}

void kernel_across_bgr_linear(const uint8_t *row, int16_t *const out[3], const ScalePlan &p,
                              int from, int to)
{
    // Goes to AVX-512 without asking wide(), so the range must lie within what kernel_bgr_px()
    // returned at the current level.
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
    // The cache hint goes to the AVX2 kernel only; the AVX-512 one takes no such arguments.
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
    // One function serves both levels, unlike the blend below.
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
// A request for any level is ignored, so the level stays none.
void set_display_kernel_level(KernelLevel) { }
bool display_kernels_available()
{
    return false;
}
int kernel_row(const uint8_t *, uint32_t *, int, const KernelParams &)
{
    // No leading pixels done: the caller's own loop finishes the whole row.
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
// Writes nothing to `out`, so its contents must not be used after the call.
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
