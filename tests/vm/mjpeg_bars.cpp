// Checks the eight flat 75 % bars (white, yellow, cyan, green, magenta, red, blue, black, side
// by side across the picture) as the viewer saved them (a PNG) against their true colours, within
// LEVELS on every channel of every pixel of each bar's middle half (away from the edges, where a
// JPEG's chroma rings). With "as-limited 601|709", the colours expected are instead those of the
// bars' full-range BT.601 samples (a JPEG's own) read as limited range with that matrix: what a
// full-range picture looks like when the driver says nothing of its range and the viewer follows
// its rule for Motion-JPEG, within AS_LIMITED_LEVELS (the encoder's rounding of its samples,
// which the stretch to limited range enlarges, is not known here to the level). Prints a line per
// bar; exits 1 when a bar is off, 2 when the file is unusable.
//   orlavo-vm-mjpeg-bars SHOT.png WIDTH HEIGHT [as-limited 601|709]
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int LEVELS = 2;
constexpr int AS_LIMITED_LEVELS = 3;
constexpr int BARS = 8;
constexpr int TRUE_RGB[BARS][3] = {
    {191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
    {191, 0, 191},   {191, 0, 0},   {0, 0, 191},   {0, 0, 0},
};

int clamp_level(double v)
{
    return std::clamp(int(std::lround(v)), 0, 255);
}

// The bar's full-range BT.601 samples, rounded as an encoder stores them, read back as limited
// range with the matrix of (kr, kb).
void as_limited(const int rgb[3], double kr, double kb, int out[3])
{
    const double r = rgb[0], g = rgb[1], b = rgb[2];
    const double y = std::round(0.299 * r + 0.587 * g + 0.114 * b);
    const double cb = std::round(128 + (b - (0.299 * r + 0.587 * g + 0.114 * b)) / 1.772);
    const double cr = std::round(128 + (r - (0.299 * r + 0.587 * g + 0.114 * b)) / 1.402);
    const double yl = (y - 16) * 255.0 / 219.0;
    const double pb = (cb - 128) * 255.0 / 224.0, pr = (cr - 128) * 255.0 / 224.0;
    const double kg = 1.0 - kr - kb;
    const double R = yl + 2 * (1 - kr) * pr;
    const double B = yl + 2 * (1 - kb) * pb;
    const double G = (yl - kr * R - kb * B) / kg;
    out[0] = clamp_level(R);
    out[1] = clamp_level(G);
    out[2] = clamp_level(B);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4 && !(argc == 6 && std::strcmp(argv[4], "as-limited") == 0))
        return 2;
    const QImage shot
        = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_RGB888);
    const int w = std::atoi(argv[2]), h = std::atoi(argv[3]);
    if (shot.width() != w || shot.height() != h || w < BARS * 4 || h < 4) {
        std::fprintf(stderr, "mjpeg bars: the shot is %dx%d, not %dx%d\n", shot.width(),
                     shot.height(), w, h);
        return 2;
    }
    const bool limited = argc == 6;
    const double kr = limited && std::strcmp(argv[5], "709") == 0 ? 0.2126 : 0.299;
    const double kb = limited && std::strcmp(argv[5], "709") == 0 ? 0.0722 : 0.114;

    bool ok = true;
    for (int i = 0; i < BARS; ++i) {
        int want[3] = {TRUE_RGB[i][0], TRUE_RGB[i][1], TRUE_RGB[i][2]};
        if (limited)
            as_limited(TRUE_RGB[i], kr, kb, want);
        const int x0 = i * w / BARS, x1 = (i + 1) * w / BARS;
        const int bw = x1 - x0;
        int worst = 0;
        double sum[3] = {};
        int n = 0;
        for (int y = h / 4; y < h * 3 / 4; ++y) {
            const uchar *row = shot.constScanLine(y);
            for (int x = x0 + bw / 4; x < x1 - bw / 4; ++x, ++n)
                for (int c = 0; c < 3; ++c) {
                    const int v = row[3 * x + c];
                    sum[c] += v;
                    worst = std::max(worst, std::abs(v - want[c]));
                }
        }
        std::printf("bar %d: want %3d %3d %3d, mean %5.1f %5.1f %5.1f, at most %d off\n", i,
                    want[0], want[1], want[2], sum[0] / n, sum[1] / n, sum[2] / n, worst);
        ok = ok && worst <= (limited ? AS_LIMITED_LEVELS : LEVELS);
    }
    return ok ? 0 : 1;
}
