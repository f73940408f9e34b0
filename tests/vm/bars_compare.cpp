// Compares the eight bars of a colour-bar picture, as the viewer saved it (a PNG), with the same
// bars in the driver's own RGB output (raw 24-bit RGB of the same size): each bar's middle,
// away from its edges and from the driver's text lines at the top, within `tolerance` levels on
// every channel. Prints a line per bar; exits 1 when any bar is off, 2 when a file is unusable.
//   orlavo-vm-bars SHOT.png REFERENCE.rgb WIDTH HEIGHT [TOLERANCE]
#include <QFile>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc < 5)
        return 2;
    const QImage shot = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_RGB888);
    QFile f(QString::fromLocal8Bit(argv[2]));
    const int w = std::atoi(argv[3]), h = std::atoi(argv[4]);
    const int tolerance = argc > 5 ? std::atoi(argv[5]) : 2;
    if (shot.isNull() || w <= 0 || h <= 0 || !f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "bars: cannot read the files\n");
        return 2;
    }
    const QByteArray ref = f.read(qint64(w) * h * 3);
    if (shot.width() != w || shot.height() != h || ref.size() != qint64(w) * h * 3) {
        std::fprintf(stderr, "bars: the shot is %dx%d, the reference %lld bytes, for %dx%d\n",
                     shot.width(), shot.height(), static_cast<long long>(ref.size()), w, h);
        return 2;
    }
    int worst = 0;
    for (int bar = 0; bar < 8; ++bar) {
        // A band in the bar's middle half, across the picture's middle third.
        const int x0 = (2 * bar + 1) * w / 16 - w / 64, x1 = (2 * bar + 1) * w / 16 + w / 64;
        int off = 0;
        int shown[3] = {}, truth[3] = {};
        for (int y = h / 3; y < 2 * h / 3; y += 7)
            for (int x = x0; x <= x1; x += 3) {
                const uchar *s = shot.constScanLine(y) + 3 * x;
                const uchar *r = reinterpret_cast<const uchar *>(ref.constData()) + 3 * (y * w + x);
                for (int c = 0; c < 3; ++c) {
                    off = std::max(off, std::abs(int(s[c]) - int(r[c])));
                    shown[c] = s[c];
                    truth[c] = r[c];
                }
            }
        std::printf("bar %d: shown %3d %3d %3d, driver's RGB %3d %3d %3d, worst %d\n", bar,
                    shown[0], shown[1], shown[2], truth[0], truth[1], truth[2], off);
        worst = std::max(worst, off);
    }
    std::printf("worst %d\n", worst);
    return worst <= tolerance ? 0 : 1;
}
