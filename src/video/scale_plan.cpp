#include "scale_plan.h"

#include <algorithm>
#include <cmath>

// Built with -ffp-contract=off (see CMakeLists.txt): the positions and the bicubic weights must
// round each step apart, as the library's own code does.

namespace {

constexpr float WEIGHT_ONE = 2048.0f; // 11-bit weights
constexpr int WINDOW = 16, WIDE_WINDOW = 64;
// Pixels of three bytes in two 64-byte registers, each tap's G and R two bytes past its B.
constexpr int BGR_WINDOW = 42;

// The library's bicubic kernel (a = −0.75) at fraction x, step by step in single precision.
void cubic_weights(float x, float c[4])
{
    const float a = -0.75f;
    c[0] = ((a * (x + 1) - 5 * a) * (x + 1) + 8 * a) * (x + 1) - 4 * a;
    c[1] = ((a + 2) * x - (a + 3)) * x * x + 1;
    c[2] = ((a + 2) * (1 - x) - (a + 3)) * (1 - x) * (1 - x) + 1;
    c[3] = 1.f - c[0] - c[1] - c[2];
}

int16_t fixed(float w)
{
    const long v = std::lrint(w * WEIGHT_ONE); // halves to even, as the library rounds
    return static_cast<int16_t>(std::clamp<long>(v, INT16_MIN, INT16_MAX));
}

// One axis: n outputs from `size` inputs. The fraction is where the centre of output i falls in
// the input, in double precision then single, as the library computes it.
void axis(int size, int n, bool cubic, bool clamp_fraction, std::vector<int32_t> &at,
          std::vector<int16_t> &w)
{
    const int taps = cubic ? 4 : 2;
    const double scale = 1.0 / (double(n) / size);
    at.resize(size_t(n) * taps);
    w.resize(size_t(n) * taps);
    for (int i = 0; i < n; ++i) {
        float f = static_cast<float>((i + 0.5) * scale - 0.5);
        int s = static_cast<int>(std::floor(f));
        f -= static_cast<float>(s);
        float c[4];
        if (cubic) {
            cubic_weights(f, c);
        } else {
            // Across, a bilinear tap left of the first column or past the last takes that column
            // whole; down, the fraction stays and both taps read the edge row.
            if (clamp_fraction && s < 0)
                f = 0, s = 0;
            if (clamp_fraction && s >= size - 1)
                f = 0, s = size - 1;
            c[0] = 1.f - f;
            c[1] = f;
        }
        const int first = cubic ? s - 1 : s;
        for (int k = 0; k < taps; ++k) {
            at[size_t(i) * taps + k] = std::clamp(first + k, 0, size - 1);
            w[size_t(i) * taps + k] = fixed(c[k]);
        }
    }
}

// Where tap k of output pixel x is in xs and xw. Pixels past the row's end, up to its last step of
// eight, take the last pixel's taps.
size_t tap_at(const ScalePlan &p, int x, int k)
{
    return size_t(std::min(x, p.dw - 1)) * size_t(p.taps) + size_t(k);
}

// Groups of `px` output pixels among the first `limit`, from the first, as long as each group's
// taps lie within `window` source pixels of `bytes` bytes: the group's first source column in
// `starts`, and per tap pair, for each pixel, its two taps' byte places in the window as the low
// bytes of two words whose high bytes are `gap`. With `paired`, each odd group shares the window
// of the group before. Returns how many groups.
int tap_groups(const ScalePlan &p, int px, int window, int bytes, uint8_t gap, int limit,
               std::vector<int32_t> &starts, std::vector<uint8_t> &index01,
               std::vector<uint8_t> &index23, bool paired = false)
{
    const int t = p.taps;
    int groups = 0;
    for (int g = 0; px * g + px - 1 < limit; ++g) {
        const int lo = paired && g % 2 == 1 ? starts.back() : p.xs[tap_at(p, px * g, 0)];
        const int hi = p.xs[tap_at(p, px * g + px - 1, t - 1)];
        if (hi - lo >= window)
            break;
        starts.push_back(lo);
        for (int pair = 0; pair < t / 2; ++pair) {
            auto &index = pair == 0 ? index01 : index23;
            for (int i = 0; i < px; ++i) {
                const size_t at = tap_at(p, px * g + i, 2 * pair);
                index.push_back(uint8_t(bytes * (p.xs[at] - lo)));
                index.push_back(gap);
                index.push_back(uint8_t(bytes * (p.xs[at + 1] - lo)));
                index.push_back(gap);
            }
        }
        ++groups;
    }
    return groups;
}

// The bilinear groups of eight for the byte multiply-adds, from the first, as long as each
// group's taps lie within a window of 16 and its weights split into bytes whose pair sums stay
// within a 16-bit lane. Returns how many groups.
int eight_groups(ScalePlan &p, int limit)
{
    int groups = 0;
    for (int g = 0; 8 * g + 7 < limit; ++g) {
        const int lo = p.xs[tap_at(p, 8 * g, 0)];
        if (p.xs[tap_at(p, 8 * g + 7, 1)] - lo >= WINDOW)
            break;
        uint8_t index[16];
        int8_t hi[16], low[16];
        bool fits = true;
        for (int i = 0; i < 8 && fits; ++i) {
            int hi_sum = 0, low_sum = 0;
            for (int k = 0; k < 2; ++k) {
                const size_t at = tap_at(p, 8 * g + i, k);
                const int w = p.xw[at];
                // 2048 (a tap taken whole) has no byte for w / 16: it takes 127 and 16.
                const int h = std::min(w >> 4, 127), l = w - 16 * h;
                fits = fits && w >= 0 && l <= 127;
                index[2 * i + k] = uint8_t(p.xs[at] - lo);
                hi[2 * i + k] = int8_t(h);
                low[2 * i + k] = int8_t(l);
                hi_sum += h;
                low_sum += l;
            }
            fits = fits && 255 * hi_sum <= INT16_MAX && 255 * low_sum <= INT16_MAX;
        }
        if (!fits)
            break;
        p.window8.push_back(lo);
        p.shuffle8.insert(p.shuffle8.end(), index, index + 16);
        p.weight8_hi.insert(p.weight8_hi.end(), hi, hi + 16);
        p.weight8_lo.insert(p.weight8_lo.end(), low, low + 16);
        ++groups;
    }
    return groups;
}

} // namespace

ScalePlan make_scale_plan(int sw, int sh, int dw, int dh, bool cubic)
{
    ScalePlan p;
    p.sw = sw;
    p.sh = sh;
    p.dw = dw;
    p.dh = dh;
    p.cubic = cubic;
    p.taps = cubic ? 4 : 2;
    axis(sw, dw, cubic, true, p.xs, p.xw);
    axis(sh, dh, cubic, false, p.ys, p.yw);
    p.float_bytes = cubic ? (3 * dw) / 8 * 8 : 0;

    // Groups of four for AVX2 (a shuffle per 16-byte window, its unused bytes 0x80 zero), of
    // sixteen for AVX-512 (a permute per 64-byte window, the kernel zeroes the bytes between),
    // and of sixteen for AVX-512 from the unsplit row (a permute across two registers).
    // The groups of four run on to the end of the row's last step of eight, its pixels past the
    // row taking the last one's taps: the kernels write their sums in the ring's spare columns,
    // and no pixel is left to the sums one by one (3 % of the time of a row of 1366).
    const int steps = (dw + 7) / 8 * 8;
    // Each step's two groups from one window where they fit in it (to about 1.6 down): the
    // kernels then load it once for both halves. Where a pair outgrew its window first, each
    // group takes its own if that goes further.
    int groups = tap_groups(p, 4, WINDOW, 1, 0x80, steps, p.window, p.shuffle01, p.shuffle23, true);
    p.paired = true;
    if (groups / 2 < steps / 8) {
        ScalePlan apart;
        const int single = tap_groups(p, 4, WINDOW, 1, 0x80, steps, apart.window, apart.shuffle01,
                                      apart.shuffle23);
        if (single / 2 > groups / 2) {
            groups = single;
            p.paired = false;
            p.window = std::move(apart.window);
            p.shuffle01 = std::move(apart.shuffle01);
            p.shuffle23 = std::move(apart.shuffle23);
        }
    }
    p.vector_px = groups / 2 * 8;
    // The other kernels' groups within the row.
    const int within = std::min(groups, dw / 4), within_px = within / 2 * 8;
    p.wide_px
        = 16 * tap_groups(p, 16, WIDE_WINDOW, 1, 0, 4 * within, p.window64, p.index01, p.index23);
    p.bgr_px = 16
        * tap_groups(p, 16, BGR_WINDOW, 3, 0, within_px, p.window_bgr, p.index_bgr01,
                     p.index_bgr23);
    // AVX2's bilinear sums in groups of eight, where their taps fit (to about 1.9 down).
    if (!cubic)
        p.eight_px = 8 * eight_groups(p, steps);
    for (int x = 0; x < 4 * groups; ++x)
        for (int pair = 0; pair < p.taps / 2; ++pair) {
            auto &weight = pair == 0 ? p.weight01 : p.weight23;
            const size_t at = tap_at(p, x, 2 * pair);
            weight.push_back(p.xw[at]);
            weight.push_back(p.xw[at + 1]);
        }
    return p;
}

bool scale_plan_fused(const ScalePlan &p)
{
    if (!p.cubic && p.sw == 2 * p.dw && p.sh == 2 * p.dh)
        return false;
    return int(p.window.size()) >= p.dw / 4 && p.dw >= 16;
}

namespace {

// ⌊(i + ½)·size / n⌋ for i = 0..n − 1, as ⌊(2i + 1)·size / 2n⌋.
std::vector<int32_t> nearest_axis(int size, int n)
{
    std::vector<int32_t> at(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        at[size_t(i)] = int32_t((int64_t(2 * i + 1) * size) / (2 * int64_t(n)));
    return at;
}

} // namespace

NearestPlan make_nearest_plan(int sw, int sh, int dw, int dh)
{
    return {sw, sh, dw, dh, nearest_axis(sw, dw), nearest_axis(sh, dh)};
}
