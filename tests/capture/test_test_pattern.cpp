#include "capture/test_pattern.h"
#include "support/manual_clock.h"

#include <QTest>

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

// The pattern drawn the plain way, pixel by pixel, then the disc and the text on top, both
// antialiased.
Frame reference(int w, int h, double t)
{
    Frame f(h, w, CV_8UC3);
    const int red = int(127.0 + 127.0 * std::sin(t));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            f.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(255LL * x / std::max(w - 1, 1)),
                                              uchar(255LL * y / std::max(h - 1, 1)), uchar(red));
    const cv::Scalar white(255, 255, 255);
    cv::circle(f, {int(w * (0.5 + 0.35 * std::sin(0.8 * t))), h / 2}, h / 10, white, cv::FILLED,
               cv::LINE_AA);
    cv::putText(f, "DEMO", {40, h - 40}, cv::FONT_HERSHEY_SIMPLEX, 2.0, white, 3, cv::LINE_AA);
    return f;
}

} // namespace

class TestTestPattern : public QObject
{
    Q_OBJECT

private slots:
    void pixels_data();
    void pixels();
    void disc_swings_with_time_data();
    void disc_swings_with_time();
    void reads_fresh_frames_of_the_configured_size();
    void matches_the_plain_drawing_data();
    void matches_the_plain_drawing();
};

void TestTestPattern::pixels_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("g");
    QTest::addColumn<int>("r");
    // 320 × 240 at t = 0: red is 127 everywhere; blue and green are the ramps.
    QTest::newRow("top left") << 0 << 0 << 0 << 0 << 127;
    QTest::newRow("top right") << 319 << 0 << 255 << 0 << 127;
    QTest::newRow("bottom right") << 319 << 239 << 255 << 255 << 127;
    QTest::newRow("ramps round down") << 100 << 60 << 79 << 64 << 127; // 25500/319, 15300/239
    QTest::newRow("disc at the centre") << 160 << 120 << 255 << 255 << 255;
}

void TestTestPattern::pixels()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, b);
    QFETCH(int, g);
    QFETCH(int, r);
    const TestPattern p(320, 240, 60);
    const Frame f = p.render(0.0);
    QCOMPARE(f.type(), CV_8UC3);
    const cv::Vec3b px = f.at<cv::Vec3b>(y, x);
    QCOMPARE(int(px[0]), b);
    QCOMPARE(int(px[1]), g);
    QCOMPARE(int(px[2]), r);
}

void TestTestPattern::disc_swings_with_time_data()
{
    QTest::addColumn<double>("t");
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("cx");
    const double half_pi = std::acos(0.0);
    // Red is int(127 + 127·sin t); the disc's centre is int(w·(0.5 + 0.35·sin 0.8t)).
    QTest::newRow("t=π/2") << half_pi << 254 << int(1000 * (0.5 + 0.35 * std::sin(0.8 * half_pi)));
    QTest::newRow("t=3π/2") << 3 * half_pi << 0
                            << int(1000 * (0.5 + 0.35 * std::sin(2.4 * half_pi)));
    QTest::newRow("t=1") << 1.0 << int(127 + 127 * std::sin(1.0))
                         << int(1000 * (0.5 + 0.35 * std::sin(0.8)));
}

void TestTestPattern::disc_swings_with_time()
{
    QFETCH(double, t);
    QFETCH(int, red);
    QFETCH(int, cx);
    const TestPattern p(1000, 400, 60);
    const Frame f = p.render(t);
    // Radius 40: white at the centre and just inside, the background just outside.
    QCOMPARE(f.at<cv::Vec3b>(200, cx), cv::Vec3b(255, 255, 255));
    QCOMPARE(f.at<cv::Vec3b>(200, cx + 38), cv::Vec3b(255, 255, 255));
    const cv::Vec3b out = f.at<cv::Vec3b>(200, cx + 43);
    QCOMPARE(int(out[2]), red);
    QVERIFY(out != cv::Vec3b(255, 255, 255));
    // "DEMO" is drawn in white just above (40, h − 40).
    const cv::Mat text = f(cv::Rect(40, 400 - 80, 200, 42));
    int white = 0;
    for (int yy = 0; yy < text.rows; ++yy)
        for (int xx = 0; xx < text.cols; ++xx)
            white += text.at<cv::Vec3b>(yy, xx) == cv::Vec3b(255, 255, 255);
    QVERIFY(white > 300);
}

void TestTestPattern::reads_fresh_frames_of_the_configured_size()
{
    ManualClock clock(10.0);
    TestPattern p(352, 288, 500, clock.clock());
    CardFrame a, b;
    QVERIFY(p.read(a));
    const Frame keep = a.bgr(); // a published frame is shared, never written
    clock.advance(1.0);
    QVERIFY(p.read(b));
    QVERIFY(b.is_bgr());
    QCOMPARE(b.width, 352);
    QCOMPARE(b.height, 288);
    QVERIFY(a.storage.data != b.storage.data);
    // The second read shows t = 1 s: its red channel differs from the first one's (t = 0).
    QCOMPARE(int(keep.at<cv::Vec3b>(0, 0)[2]), 127);
    QCOMPARE(int(b.bgr().at<cv::Vec3b>(0, 0)[2]), int(127 + 127 * std::sin(1.0)));
}

void TestTestPattern::matches_the_plain_drawing_data()
{
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<double>("t");
    const double half_pi = std::acos(0.0);
    const double disc_left = 3 * half_pi / 0.8; // sin(0.8 t) = −1
    QTest::newRow("1080p at the start") << 1920 << 1080 << 0.0;
    QTest::newRow("1080p, disc far right, red at its top") << 1920 << 1080 << half_pi;
    QTest::newRow("1080p, disc far left") << 1920 << 1080 << disc_left;
    QTest::newRow("4K after a long run") << 3840 << 2160 << 1000.3;
    QTest::newRow("odd size") << 333 << 187 << 2.2;
    QTest::newRow("narrow: the disc leaves the frame") << 90 << 400 << disc_left;
    QTest::newRow("small: the text is cut off") << 64 << 48 << 0.7;
    QTest::newRow("one pixel wide") << 1 << 50 << 4.0;
}

void TestTestPattern::matches_the_plain_drawing()
{
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(double, t);
    const TestPattern p(w, h, 60);
    const Frame got = p.render(t);
    const Frame want = reference(w, h, t);
    QCOMPARE(got.type(), want.type());
    QCOMPARE(got.size(), want.size());
    // The edges are blended from the shapes' prepared coverage, which rounds once where the
    // library's drawing rounds at each of its blends: a few steps of the 255 at most. In the
    // first and last columns the library cuts a shape that leaves the frame with an edge of its
    // own, where the pattern keeps the shape's true coverage.
    cv::Mat diff;
    cv::absdiff(got.reshape(1), want.reshape(1), diff);
    const int inner = (w - 2) * 3;
    double worst = 0;
    if (inner > 0)
        cv::minMaxLoc(diff(cv::Rect(3, 0, inner, h)), nullptr, &worst);
    QVERIFY2(worst <= 6, qPrintable(QString::number(worst)));
    // The disc's edge is smooth: along its middle row, some pixel lies strictly between the
    // background just outside it and white.
    const int cx = int(w * (0.5 + 0.35 * std::sin(0.8 * t)));
    const int edge = cx + h / 10;
    if (h >= 100 && edge > 2 && edge + 3 < w) {
        const int outside = got.at<cv::Vec3b>(h / 2, edge + 3)[1];
        int between = 0;
        for (int x = edge - 2; x <= edge + 1; ++x) {
            const int g = got.at<cv::Vec3b>(h / 2, x)[1];
            between += g > outside + 8 && g < 247;
        }
        QVERIFY2(between > 0, "no blended pixel at the disc's edge");
    }
}

QTEST_APPLESS_MAIN(TestTestPattern)
#include "test_test_pattern.moc"
