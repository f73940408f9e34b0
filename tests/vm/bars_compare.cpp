// Checks the eight bars of a colour-bar picture as the viewer saved it (a PNG) against the
// picture the driver sent: the driver's YUV samples of the same bars decoded here in floating
// point with the matrix and range the case sets, within DECODE_LEVELS on every channel; and the
// driver's own RGB output of the bars within RGB_LEVELS, which allows for the driver's own
// rounding when it encodes its bars (vivid's 75 % yellow comes out 3 levels dark in YUV) but not
// for a wrong matrix or range (10 levels and more on the coloured bars). Samples each bar's
// middle, away from its edges and from the driver's text lines at the top. Prints a line per bar;
// exits 1 when a bar is off, 2 when a file is unusable.
//   orlavo-vm-bars SHOT.png FRAME.yuv YUYV|NV12 601|709 limited|full REFERENCE.rgb WIDTH HEIGHT
#include <QFile>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int DECODE_LEVELS = 2;
constexpr int RGB_LEVELS = 4;

QByteArray read_all(const char *path, qint64 size)
{
    QFile f(QString::fromLocal8Bit(path));
    return f.open(QIODevice::ReadOnly) ? f.read(size) : QByteArray();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 9)
        return 2;
    const QImage shot
        = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_RGB888);
    const bool nv12 = std::strcmp(argv[3], "NV12") == 0;
    const double kr = std::strcmp(argv[4], "709") == 0 ? 0.2126 : 0.299;
    const double kb = std::strcmp(argv[4], "709") == 0 ? 0.0722 : 0.114;
    const bool full = std::strcmp(argv[5], "full") == 0;
    const int w = std::atoi(argv[7]), h = std::atoi(argv[8]);
    const qint64 yuv_size = nv12 ? qint64(w) * h * 3 / 2 : qint64(w) * h * 2;
    const QByteArray yuv = read_all(argv[2], yuv_size);
    const QByteArray rgb = read_all(argv[6], qint64(w) * h * 3);
    if (shot.width() != w || shot.height() != h || yuv.size() != yuv_size
        || rgb.size() != qint64(w) * h * 3) {
        std::fprintf(stderr, "bars: the shot is %dx%d, the frames %lld and %lld bytes, for %dx%d\n",
                     shot.width(), shot.height(), static_cast<long long>(yuv.size()),
                     static_cast<long long>(rgb.size()), w, h);
        return 2;
    }
    const auto *p = reinterpret_cast<const uchar *>(yuv.constData());
    const auto decode = [&](int x, int y, double out[3]) {
        x &= ~1; // the pair's chroma is sited on its left pixel
        double Y, cb, cr;
        if (nv12) {
            Y = p[y * w + x];
            const uchar *uv = p + w * h + (y / 2) * w + x;
            cb = uv[0];
            cr = uv[1];
        } else {
            const uchar *q = p + 2 * (y * w + x);
            Y = q[0];
            cb = q[1];
            cr = q[3];
        }
        const double yn = full ? Y / 255.0 : (Y - 16.0) / 219.0;
        const double pb = full ? (cb - 128.0) / 255.0 : (cb - 128.0) / 224.0;
        const double pr = full ? (cr - 128.0) / 255.0 : (cr - 128.0) / 224.0;
        const double r = yn + 2 * (1 - kr) * pr;
        const double b = yn + 2 * (1 - kb) * pb;
        const double g = (yn - kr * r - kb * b) / (1 - kr - kb);
        const double c[3] = {r, g, b};
        for (int i = 0; i < 3; ++i)
            out[i] = std::clamp(c[i] * 255.0, 0.0, 255.0);
    };
    bool ok = true;
    for (int bar = 0; bar < 8; ++bar) {
        const int mid = (2 * bar + 1) * w / 16;
        int off_decode = 0, off_rgb = 0;
        int shown[3] = {}, truth[3] = {};
        double exact[3] = {};
        for (int y = h / 3; y < 2 * h / 3; y += 7)
            for (int x = mid - w / 64; x <= mid + w / 64; x += 3) {
                const uchar *s = shot.constScanLine(y) + 3 * x;
                const uchar *r = reinterpret_cast<const uchar *>(rgb.constData()) + 3 * (y * w + x);
                decode(x, y, exact);
                for (int c = 0; c < 3; ++c) {
                    off_decode = std::max(off_decode, int(std::ceil(std::abs(s[c] - exact[c]) - 0.5)));
                    off_rgb = std::max(off_rgb, std::abs(int(s[c]) - int(r[c])));
                    shown[c] = s[c];
                    truth[c] = r[c];
                }
            }
        std::printf("bar %d: shown %3d %3d %3d, decoded here %5.1f %5.1f %5.1f (off %d), "
                    "driver's RGB %3d %3d %3d (off %d)\n",
                    bar, shown[0], shown[1], shown[2], exact[0], exact[1], exact[2], off_decode,
                    truth[0], truth[1], truth[2], off_rgb);
        ok = ok && off_decode <= DECODE_LEVELS && off_rgb <= RGB_LEVELS;
    }
    return ok ? 0 : 1;
}
