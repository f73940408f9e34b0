#include "scale_plan.h"

#include <algorithm>
#include <cmath>

// Built with -ffp-contract=off (see CMakeLists.txt): the positions and the bicubic weights must
// round each step apart, as the library's own code does.

namespace {

constexpr float WEIGHT_ONE = 2048.0f; // 11-bit weights
constexpr int WINDOW = 16, WIDE_WINDOW = 64;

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

    const int t = p.taps;
    int groups = 0;
    for (int g = 0; 4 * g + 3 < dw; ++g) {
        const int lo = p.xs[size_t(4 * g) * t];
        const int hi = p.xs[size_t(4 * g + 3) * t + t - 1];
        if (hi - lo >= WINDOW)
            break;
        p.window.push_back(lo);
        for (int pair = 0; pair < t / 2; ++pair) {
            auto &shuffle = pair == 0 ? p.shuffle01 : p.shuffle23;
            auto &weight = pair == 0 ? p.weight01 : p.weight23;
            for (int i = 0; i < 4; ++i) {
                const size_t at = size_t(4 * g + i) * t + 2 * pair;
                shuffle.push_back(uint8_t(p.xs[at] - lo));
                shuffle.push_back(0x80);
                shuffle.push_back(uint8_t(p.xs[at + 1] - lo));
                shuffle.push_back(0x80);
                weight.push_back(p.xw[at]);
                weight.push_back(p.xw[at + 1]);
            }
        }
        ++groups;
    }
    p.vector_px = groups / 2 * 8;

    for (int g = 0; 16 * g + 15 < 4 * groups; ++g) {
        const int lo = p.xs[size_t(16 * g) * t];
        const int hi = p.xs[size_t(16 * g + 15) * t + t - 1];
        if (hi - lo >= WIDE_WINDOW)
            break;
        p.window64.push_back(lo);
        for (int pair = 0; pair < t / 2; ++pair) {
            auto &index = pair == 0 ? p.index01 : p.index23;
            for (int i = 0; i < 16; ++i) {
                const size_t at = size_t(16 * g + i) * t + 2 * pair;
                index.push_back(uint8_t(p.xs[at] - lo));
                index.push_back(0);
                index.push_back(uint8_t(p.xs[at + 1] - lo));
                index.push_back(0);
            }
        }
        p.wide_px += 16;
    }
    return p;
}

bool scale_plan_fused(const ScalePlan &p)
{
    if (!p.cubic && p.sw == 2 * p.dw && p.sh == 2 * p.dh)
        return false;
    return int(p.window.size()) == p.dw / 4 && p.dw >= 16;
}
