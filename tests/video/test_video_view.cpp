#include "support/manual_clock.h"
#include "video/video_view.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

// A frame of random pixels: every byte of the scaling and the adjustments shows in it.
Frame noise(int w, int h, uint64_t seed)
{
    Frame f(h, w, CV_8UC3);
    cv::RNG rng(seed);
    rng.fill(f, cv::RNG::UNIFORM, 0, 256);
    return f;
}

Frame solid(int w, int h, cv::Scalar bgr)
{
    return Frame(h, w, CV_8UC3, bgr);
}

// Nearest neighbour by its definition: the source pixel under each output pixel's centre.
Frame nearest_reference(const Frame &src, int dw, int dh)
{
    Frame out(dh, dw, CV_8UC3);
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x)
            out.at<cv::Vec3b>(y, x) = src.at<cv::Vec3b>(int(std::floor((y + 0.5) * src.rows / dh)),
                                                        int(std::floor((x + 0.5) * src.cols / dw)));
    return out;
}

// A smooth picture with a little noise, whose local means any reduction keeps.
Frame smooth_picture(int w, int h)
{
    Frame src(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            src.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(x * 255 / w), uchar(y * 255 / h),
                                                uchar(128 + 100 * std::sin(x * 0.01 + y * 0.02)));
    Frame noise(src.size(), CV_8UC3);
    cv::randn(noise, 0, 6);
    cv::add(src, noise, src, cv::noArray(), CV_8UC3);
    return src;
}

QColor pixel(QWidget &w, int x, int y)
{
    return w.grab().toImage().pixelColor(x, y);
}

// The backdrop the view should have: its display frame's, as build_backdrop makes it.
Frame backdrop_of_display(VideoView &v)
{
    Frame display_bgr;
    cv::cvtColor(v.display_frame(), display_bgr, cv::COLOR_BGRA2BGR);
    return build_backdrop(display_bgr, v.picture_geometry(), v.width(), v.height(),
                          VideoView::BLUR_DIV);
}

// The largest difference of any channel between an image and a BGR frame of its size.
int worst_level(const QImage &got, const Frame &want)
{
    int worst = 0;
    for (int y = 0; y < want.rows; ++y)
        for (int x = 0; x < want.cols; ++x) {
            const QColor c = got.pixelColor(x, y);
            const cv::Vec3b w = want.at<cv::Vec3b>(y, x);
            worst = std::max({worst, std::abs(c.blue() - w[0]), std::abs(c.green() - w[1]),
                              std::abs(c.red() - w[2])});
        }
    return worst;
}

} // namespace

class TestVideoView : public QObject
{
    Q_OBJECT

private slots:
    void frame_is_letterboxed_in_device_pixels_data();
    void frame_is_letterboxed_in_device_pixels();
    void frame_of_the_view_size_is_not_scaled();
    void adjustment_applies_to_the_display_frame_only();
    void tiny_view_ignores_frames();
    void resize_rescales_the_last_frame();
    void veil_covers_the_picture_data();
    void veil_covers_the_picture();
    void fades_start_from_the_current_veil_data();
    void fades_start_from_the_current_veil();
    void clearing_shows_black();
    void backdrop_versions();
    void backdrop_rebuilds_at_most_every_interval();
    void backdrop_of_an_enlarged_picture_data();
    void backdrop_of_an_enlarged_picture();
    void pixels_by_whole_factors_data();
    void pixels_by_whole_factors();
    void switching_the_scaling_shows_the_last_frame_at_once();
    void backdrop_of_a_pixel_picture_data();
    void backdrop_of_a_pixel_picture();
    void left_press_clicks_and_double_click_follows();
    void paints_straight_into_an_image_data();
    void paints_straight_into_an_image();
};

void TestVideoView::frame_is_letterboxed_in_device_pixels_data()
{
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QRectF>("geom");
    QTest::newRow("16:9 fills") << QSize(1920, 1080) << QRectF(0, 0, 640, 360);
    QTest::newRow("4:3 pillarbox") << QSize(1440, 1080) << QRectF(80, 0, 480, 360);
    QTest::newRow("21:9 letterbox") << QSize(2560, 1080) << QRectF(0, 45, 640, 270);
}

void TestVideoView::frame_is_letterboxed_in_device_pixels()
{
    QFETCH(QSize, frame);
    QFETCH(QRectF, geom);
    VideoView v;
    v.resize(640, 360);
    v.set_frame(solid(frame.width(), frame.height(), cv::Scalar(0, 0, 255)));
    QCOMPARE(v.picture_geometry(), geom);
    QCOMPARE(v.image_pos(), geom.topLeft());
    QCOMPARE(v.display_frame().cols, int(geom.width()));
    QCOMPARE(v.display_frame().rows, int(geom.height()));
    // Red inside the picture, black in the bars.
    QCOMPARE(pixel(v, int(geom.center().x()), int(geom.center().y())), QColor(255, 0, 0));
    if (geom.x() > 0)
        QCOMPARE(pixel(v, 5, 180), QColor(Qt::black));
    if (geom.y() > 0)
        QCOMPARE(pixel(v, 320, 5), QColor(Qt::black));
}

void TestVideoView::frame_of_the_view_size_is_not_scaled()
{
    VideoView v;
    v.resize(640, 360);
    // A busy picture, so that any filtering would show.
    Frame f(360, 640, CV_8UC3);
    cv::randu(f, 0, 256);
    v.set_frame(f);
    QCOMPARE(v.source_frame().storage.data, f.data);
    // Only laid out as painting copies it: the same bytes with an opaque fourth one.
    Frame want;
    cv::cvtColor(f, want, cv::COLOR_BGR2BGRA);
    QCOMPARE(v.display_frame().type(), CV_8UC4);
    QCOMPARE(cv::norm(v.display_frame(), want, cv::NORM_INF), 0.0);
    // Smaller than the view and not enlarged either: a 480 × 360 frame in 640 × 360 has scale 1.
    const Frame g = solid(480, 360, cv::Scalar(1, 2, 3));
    v.set_frame(g);
    QCOMPARE(v.display_frame().cols, 480);
    QCOMPARE(v.display_frame().at<cv::Vec4b>(100, 100), cv::Vec4b(1, 2, 3, 255));
    QCOMPARE(v.image_pos(), QPointF(80, 0));
    QCOMPARE(pixel(v, 80 + 100, 100), QColor(3, 2, 1));
}

void TestVideoView::adjustment_applies_to_the_display_frame_only()
{
    VideoView v;
    v.resize(640, 360);
    const Frame f = solid(640, 360, cv::Scalar(0, 0, 0));
    v.set_adjust(0, 0.5, 1.0); // 0 → 64
    v.set_frame(f);
    QVERIFY(v.display_frame().data != f.data);
    QCOMPARE(v.display_frame().at<cv::Vec4b>(10, 10), cv::Vec4b(64, 64, 64, 255));
    QCOMPARE(f.at<cv::Vec3b>(10, 10), cv::Vec3b(0, 0, 0));
    QCOMPARE(v.source_frame().storage.data, f.data);

    // Neutral again: no table, no blend, the frame is shown as it is.
    v.set_adjust(0, 1.0, 1.0);
    v.set_frame(f);
    QCOMPARE(v.display_frame().at<cv::Vec4b>(10, 10), cv::Vec4b(0, 0, 0, 255));
}

void TestVideoView::tiny_view_ignores_frames()
{
    VideoView v;
    v.resize(640, 360);
    const Frame f = solid(64, 36, cv::Scalar(9, 9, 9));
    v.set_frame(f);
    v.resize(2, 360);
    const Frame g = solid(64, 36, cv::Scalar(7, 7, 7));
    v.set_frame(g);
    QCOMPARE(v.source_frame().storage.data, f.data); // nothing changed, not even the source
}

void TestVideoView::resize_rescales_the_last_frame()
{
    VideoView v;
    v.resize(640, 360);
    v.show();
    QSignalSpy resized(&v, &VideoView::resized);
    v.set_frame(solid(1920, 1080, cv::Scalar(0, 255, 0)));
    v.resize(320, 240);
    QTRY_VERIFY(resized.count() >= 1);
    QCOMPARE(v.picture_geometry(), QRectF(0, 30, 320, 180));
    QCOMPARE(v.display_frame().cols, 320);
}

void TestVideoView::veil_covers_the_picture_data()
{
    QTest::addColumn<double>("veil");
    QTest::addColumn<int>("red"); // of a white picture under the veil
    QTest::newRow("opaque") << 1.0 << 0;
    QTest::newRow("beyond one is opaque") << 1.5 << 0;
    QTest::newRow("half: alpha int(127.5)") << 0.5 << 255 - 127;
    QTest::newRow("faintest painted: alpha 1") << 0.004 << 254;
    QTest::newRow("0.003 is not painted") << 0.003 << 255;
    QTest::newRow("none") << 0.0 << 255;
}

void TestVideoView::veil_covers_the_picture()
{
    QFETCH(double, veil);
    QFETCH(int, red);
    VideoView v;
    v.resize(64, 36);
    v.set_frame(solid(64, 36, cv::Scalar(255, 255, 255)));
    v.set_veil(veil);
    QCOMPARE(v.veil(), veil);
    const QColor c = pixel(v, 30, 20);
    QCOMPARE(c.red(), red);
    QCOMPARE(c.blue(), red);
}

void TestVideoView::fades_start_from_the_current_veil_data()
{
    QTest::addColumn<bool>("in");
    QTest::addColumn<double>("target");
    QTest::addColumn<int>("ms");
    QTest::newRow("fade out") << false << 1.0 << 160;
    QTest::newRow("fade in") << true << 0.0 << 550;
}

void TestVideoView::fades_start_from_the_current_veil()
{
    QFETCH(bool, in);
    QFETCH(double, target);
    QFETCH(int, ms);
    VideoView v;
    v.set_veil(0.25);
    if (in)
        v.fade_in();
    else
        v.fade_out();
    QCOMPARE(v.veil(), 0.25);
    QVERIFY(v.veil_tween().running());
    QCOMPARE(v.veil_tween().target(), target);
    QCOMPARE(v.veil_tween().duration_ms(), ms);
    QCOMPARE(v.veil_tween().animation().easingCurve().type(), QEasingCurve::OutCubic);
}

void TestVideoView::clearing_shows_black()
{
    VideoView v;
    v.resize(64, 36);
    v.set_frame(solid(64, 36, cv::Scalar(255, 255, 255)));
    v.clear_frame();
    QVERIFY(v.source_frame().empty());
    QVERIFY(v.display_frame().empty());
    QCOMPARE(pixel(v, 30, 20), QColor(Qt::black));
}

void TestVideoView::backdrop_of_an_enlarged_picture_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("view");
    QTest::addColumn<int>("bright");
    QTest::addColumn<double>("contrast");
    QTest::addColumn<double>("sat");
    QTest::newRow("1080p on 4K") << QSize(1920, 1080) << QSize(3840, 2160) << 0 << 1.0 << 1.0;
    QTest::newRow("720p on 1080p, adjusted")
        << QSize(1280, 720) << QSize(1920, 1080) << 40 << 1.4 << 0.3;
    QTest::newRow("4:3 on 1440p, pillarboxed, grey")
        << QSize(640, 480) << QSize(2560, 1440) << -20 << 0.8 << 0.0;
}

// A source with fewer pixels than the display frame is reduced for the backdrop itself, and its
// thumb adjusted: what the glass shows stays what the display frame would give, within the
// rounding of the two reductions, adjustments and bars included.
void TestVideoView::backdrop_of_an_enlarged_picture()
{
    QFETCH(QSize, source);
    QFETCH(QSize, view);
    QFETCH(int, bright);
    QFETCH(double, contrast);
    QFETCH(double, sat);
    // Smooth colours with a little noise: a picture, not random bytes, whose bicubic
    // enlargement keeps its local means.
    Frame src(source.height(), source.width(), CV_8UC3);
    for (int y = 0; y < src.rows; ++y)
        for (int x = 0; x < src.cols; ++x)
            src.at<cv::Vec3b>(y, x)
                = cv::Vec3b(uchar(x * 255 / src.cols), uchar(y * 255 / src.rows),
                            uchar(128 + 100 * std::sin(x * 0.01 + y * 0.02)));
    Frame noise(src.size(), CV_8UC3);
    cv::randn(noise, 0, 6);
    cv::add(src, noise, src, cv::noArray(), CV_8UC3);

    ManualClock clock;
    VideoView v(nullptr, clock.clock());
    v.resize(view);
    v.set_adjust(bright, contrast, sat);
    v.set_blur(true);
    v.set_frame(src);
    QVERIFY(v.backdrop());
    QVERIFY(int64_t(v.display_frame().total()) > v.source_frame().pixels());
    const QImage got = v.backdrop()->copy();

    const Frame want = backdrop_of_display(v);
    QCOMPARE(got.size(), QSize(want.cols, want.rows));
    const int worst = worst_level(got, want);
    QVERIFY2(worst <= 3, QByteArray::number(worst).constData());
}

void TestVideoView::backdrop_versions()
{
    ManualClock clock;
    VideoView v(nullptr, clock.clock());
    v.resize(1280, 720);
    const int64_t v0 = v.backdrop_version();

    // On before any frame: nothing to blur, no version change.
    v.set_blur(true);
    QVERIFY(!v.backdrop());
    QCOMPARE(v.backdrop_version(), v0);

    // The first frame rebuilds at once.
    v.set_frame(solid(1920, 1080, cv::Scalar(100, 100, 100)));
    QCOMPARE(v.backdrop_version(), v0 + 1);
    QVERIFY(v.backdrop());
    QCOMPARE(v.backdrop()->size(), QSize(160, 90));
    QCOMPARE(v.backdrop()->pixelColor(80, 45), QColor(114, 114, 114));

    v.set_blur(true); // no change, no rebuild
    QCOMPARE(v.backdrop_version(), v0 + 1);

    // Clearing drops it until the next rebuild.
    v.clear_frame();
    QVERIFY(!v.backdrop());
    QCOMPARE(v.backdrop_version(), v0 + 2);

    // Off twice: one bump.
    v.set_blur(false);
    v.set_blur(false);
    QCOMPARE(v.backdrop_version(), v0 + 3);

    // On again with a frame shown: rebuilt at once, without waiting for the interval.
    v.set_frame(solid(1920, 1080, cv::Scalar(100, 100, 100)));
    QCOMPARE(v.backdrop_version(), v0 + 3);
    v.set_blur(true);
    QCOMPARE(v.backdrop_version(), v0 + 4);
    QVERIFY(v.backdrop());
}

void TestVideoView::backdrop_rebuilds_at_most_every_interval()
{
    ManualClock clock(50.0);
    VideoView v(nullptr, clock.clock());
    v.resize(640, 360);
    const Frame f = solid(640, 360, cv::Scalar(0, 0, 200));
    v.set_frame(f);
    v.set_blur(true);
    const int64_t built = v.backdrop_version();

    clock.set(50.046875);
    v.set_frame(f);
    QCOMPARE(v.backdrop_version(), built);
    clock.set(50.0625);
    v.set_frame(f);
    QCOMPARE(v.backdrop_version(), built + 1);

    // A clearing leaves the clock alone: the next frame 50 ms after the last rebuild rebuilds.
    v.clear_frame();
    clock.set(50.125);
    v.set_frame(f);
    QCOMPARE(v.backdrop_version(), built + 3);
    QVERIFY(v.backdrop());
}

void TestVideoView::pixels_by_whole_factors_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("view");
    QTest::addColumn<QRect>("geom");
    QTest::newRow("320 × 240 in 1080p, 4 times")
        << QSize(320, 240) << QSize(1920, 1080) << QRect(320, 60, 1280, 960);
    QTest::newRow("256 × 224 in 1080p, 4 times")
        << QSize(256, 224) << QSize(1920, 1080) << QRect(448, 92, 1024, 896);
    QTest::newRow("720p in 1080p, as it is, centred")
        << QSize(1280, 720) << QSize(1920, 1080) << QRect(320, 180, 1280, 720);
    QTest::newRow("odd sizes, 3 times, odd leftovers")
        << QSize(97, 55) << QSize(298, 170) << QRect(4, 2, 291, 165);
    QTest::newRow("1080p in 720p, nearest")
        << QSize(1920, 1080) << QSize(1280, 720) << QRect(0, 0, 1280, 720);
    QTest::newRow("4:3 in a smaller 16:9, nearest, pillarboxed")
        << QSize(640, 480) << QSize(301, 170) << QRect(37, 0, 227, 170);
}

// Placed by the largest whole factor and centred, each source pixel replicated (or, smaller,
// sampled at the output pixels' centres), adjusted as the smooth path adjusts, bars black.
void TestVideoView::pixels_by_whole_factors()
{
    QFETCH(QSize, source);
    QFETCH(QSize, view);
    QFETCH(QRect, geom);
    const Frame f = noise(source.width(), source.height(), 5);
    VideoView v;
    v.resize(view);
    v.set_scaling(Scaling::Pixels);
    QCOMPARE(v.scaling(), Scaling::Pixels);
    v.set_adjust(20, 1.3, 0.6);
    v.set_frame(f);
    QCOMPARE(v.picture_geometry(), QRectF(geom));

    Frame want;
    cv::cvtColor(
        apply_adjust(nearest_reference(f, geom.width(), geom.height()), make_lut(20, 1.3), 0.6),
        want, cv::COLOR_BGR2BGRA);
    const Frame got = v.display_frame();
    QCOMPARE(got.size(), want.size());
    QCOMPARE(cv::norm(got, want, cv::NORM_INF), 0.0);

    const QImage shown = v.grab().toImage();
    const cv::Vec4b mid = want.at<cv::Vec4b>(geom.height() / 2, geom.width() / 2);
    QCOMPARE(shown.pixelColor(geom.x() + geom.width() / 2, geom.y() + geom.height() / 2),
             QColor(mid[2], mid[1], mid[0]));
    if (geom.x() > 0) {
        QCOMPARE(shown.pixelColor(geom.x() - 1, geom.y()), QColor(Qt::black));
        QCOMPARE(shown.pixelColor(geom.right() + 1, geom.bottom()), QColor(Qt::black));
    }
    if (geom.y() > 0) {
        QCOMPARE(shown.pixelColor(geom.x(), geom.y() - 1), QColor(Qt::black));
        QCOMPARE(shown.pixelColor(geom.right(), geom.bottom() + 1), QColor(Qt::black));
    }
}

// A change of rule places and repaints the frame already shown, with no new frame, no veil and a
// backdrop of the new place; back to Lisse gives the smooth picture again.
void TestVideoView::switching_the_scaling_shows_the_last_frame_at_once()
{
    const Frame f = noise(320, 240, 9);
    ManualClock clock;
    VideoView v(nullptr, clock.clock());
    v.resize(1920, 1080);
    v.set_blur(true);
    v.set_frame(f);
    QCOMPARE(v.picture_geometry(), QRectF(240, 0, 1440, 1080));
    const Frame smooth = v.display_frame().clone();
    const int64_t built = v.backdrop_version();

    v.set_scaling(Scaling::Pixels);
    QCOMPARE(v.picture_geometry(), QRectF(320, 60, 1280, 960));
    QCOMPARE(v.source_frame().storage.data, f.data);
    QCOMPARE(v.backdrop_version(), built + 1); // within the interval: rebuilt all the same
    QCOMPARE(v.veil(), 0.0);
    QVERIFY(!v.veil_tween().running());
    const cv::Vec3b px = f.at<cv::Vec3b>(100, 200);
    QCOMPARE(pixel(v, 320 + 4 * 200 + 3, 60 + 4 * 100), QColor(px[2], px[1], px[0]));
    QCOMPARE(pixel(v, 300, 540), QColor(Qt::black));

    v.set_scaling(Scaling::Pixels); // no change: nothing done
    QCOMPARE(v.backdrop_version(), built + 1);

    v.set_scaling(Scaling::Smooth);
    QCOMPARE(v.picture_geometry(), QRectF(240, 0, 1440, 1080));
    QCOMPARE(cv::norm(v.display_frame(), smooth, cv::NORM_INF), 0.0);
}

void TestVideoView::backdrop_of_a_pixel_picture_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("view");
    QTest::newRow("4 times") << QSize(320, 240) << QSize(1920, 1080);
    QTest::newRow("as it is, centred") << QSize(1280, 720) << QSize(1920, 1080);
    QTest::newRow("nearest, smaller") << QSize(1920, 1080) << QSize(1280, 720);
}

// The glass behind the panel shows what the pixel picture gives, within the rounding of the two
// reductions, adjustments and bars included.
void TestVideoView::backdrop_of_a_pixel_picture()
{
    QFETCH(QSize, source);
    QFETCH(QSize, view);
    const Frame src = smooth_picture(source.width(), source.height());
    ManualClock clock;
    VideoView v(nullptr, clock.clock());
    v.resize(view);
    v.set_scaling(Scaling::Pixels);
    v.set_adjust(-20, 0.8, 0.4);
    v.set_blur(true);
    v.set_frame(src);
    QVERIFY(v.backdrop());
    const QImage got = v.backdrop()->copy();

    const Frame want = backdrop_of_display(v);
    QCOMPARE(got.size(), QSize(want.cols, want.rows));
    const int worst = worst_level(got, want);
    QVERIFY2(worst <= 3, QByteArray::number(worst).constData());
}

void TestVideoView::left_press_clicks_and_double_click_follows()
{
    VideoView v;
    v.resize(200, 100);
    v.show();
    QSignalSpy clicked(&v, &VideoView::clicked);
    QSignalSpy doubled(&v, &VideoView::doubleClicked);
    QTest::mouseClick(&v, Qt::RightButton, {}, QPoint(10, 10));
    QCOMPARE(clicked.count(), 0);
    QTest::mouseClick(&v, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(clicked.count(), 1);
    QTest::mouseDClick(&v, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(doubled.count(), 1);
}

void TestVideoView::paints_straight_into_an_image_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("view");
    QTest::addColumn<int>("bright");
    QTest::addColumn<double>("sat");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("pixels"); // Pixels nets, else Lisse
    // Enlarged (bicubic), reduced (bilinear, also exactly by half and two thirds) and shown as it
    // is, neutral and adjusted, odd sizes and bars, into the formats backing stores use; the
    // region painted is cut as a panel's neighbours cut it.
    const int rgb32 = QImage::Format_RGB32, premul = QImage::Format_ARGB32_Premultiplied;
    QTest::newRow("enlarged, adjusted")
        << QSize(97, 55) << QSize(301, 170) << 20 << 1.4 << rgb32 << false;
    QTest::newRow("enlarged, neutral")
        << QSize(97, 55) << QSize(301, 170) << 0 << 1.0 << premul << false;
    QTest::newRow("enlarged, pillarbox")
        << QSize(60, 45) << QSize(333, 170) << -30 << 0.5 << premul << false;
    QTest::newRow("reduced, adjusted")
        << QSize(301, 170) << QSize(203, 117) << 20 << 1.4 << rgb32 << false;
    QTest::newRow("halved, adjusted")
        << QSize(402, 234) << QSize(201, 117) << 20 << 1.4 << premul << false;
    QTest::newRow("two thirds, adjusted")
        << QSize(300, 171) << QSize(200, 114) << -10 << 0.6 << rgb32 << false;
    QTest::newRow("as it is, adjusted")
        << QSize(301, 170) << QSize(301, 170) << 20 << 1.4 << rgb32 << false;
    QTest::newRow("as it is, neutral")
        << QSize(301, 170) << QSize(301, 170) << 0 << 1.0 << rgb32 << false;
    QTest::newRow("as it is, letterbox")
        << QSize(301, 120) << QSize(301, 170) << 10 << 1.0 << premul << false;
    // Pixels nets: replicated by a whole factor, centred, shown as it is, sampled when smaller.
    QTest::newRow("pixels, 3 times, adjusted")
        << QSize(97, 55) << QSize(301, 170) << 20 << 1.4 << rgb32 << true;
    QTest::newRow("pixels, twice, neutral")
        << QSize(120, 80) << QSize(301, 170) << 0 << 1.0 << premul << true;
    QTest::newRow("pixels, as it is, centred")
        << QSize(250, 150) << QSize(301, 170) << 10 << 0.5 << rgb32 << true;
    QTest::newRow("pixels, nearest, smaller")
        << QSize(301, 170) << QSize(203, 117) << -20 << 1.4 << premul << true;
}

void TestVideoView::paints_straight_into_an_image()
{
    QFETCH(QSize, source);
    QFETCH(QSize, view);
    QFETCH(int, bright);
    QFETCH(double, sat);
    QFETCH(int, format);
    QFETCH(bool, pixels);
    const Scaling scaling = pixels ? Scaling::Pixels : Scaling::Smooth;
    const Frame f = noise(source.width(), source.height(), 11);
    // In device pixels: on a screen of pixel ratio 2 (the hidpi run of this test) the image is
    // twice the view's size, as a backing store is.
    double dpr = 1.0;
    const QRect pic = [&] {
        VideoView v;
        v.resize(view);
        v.set_scaling(scaling);
        v.set_frame(f);
        dpr = v.devicePixelRatioF();
        const QRectF g = v.picture_geometry();
        return QRectF(g.topLeft() * dpr, g.size() * dpr).toRect();
    }();

    // What the view shows, from its display frame.
    VideoView ref;
    ref.resize(view);
    ref.set_scaling(scaling);
    ref.set_adjust(bright, 1.0 + bright / 100.0, sat);
    ref.set_frame(f);
    const Frame want = ref.display_frame().clone();
    QCOMPARE(want.cols, pic.width());

    // Painted into images, whole and through a region of three rectangles, over a marker.
    const QRegion parts = QRegion(0, 0, view.width() - 70, view.height())
        + QRegion(view.width() - 70, 0, 70, 9) + QRegion(view.width() - 20, 9, 20, 40);
    for (const QRegion &region : {QRegion(QRect(QPoint(0, 0), view)), parts}) {
        VideoView v;
        v.resize(view);
        v.set_scaling(scaling);
        v.set_adjust(bright, 1.0 + bright / 100.0, sat);
        v.set_frame(f);
        QImage img(view * dpr, QImage::Format(format));
        img.setDevicePixelRatio(dpr);
        const QRgb marker = qRgb(1, 2, 3);
        img.fill(marker);
        v.render(&img, QPoint(), region);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb got = img.pixel(x, y);
                QRgb expect = marker;
                if (region.contains(QPoint(int(x / dpr), int(y / dpr)))) {
                    const cv::Vec4b w = pic.contains(x, y)
                        ? want.at<cv::Vec4b>(y - pic.top(), x - pic.left())
                        : cv::Vec4b(0, 0, 0, 255);
                    expect = qRgb(w[2], w[1], w[0]);
                }
                if (got != expect)
                    QFAIL(qPrintable(QStringLiteral("(%1, %2): %3 for %4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(got, 8, 16)
                                         .arg(expect, 8, 16)));
            }
    }
}

QTEST_MAIN(TestVideoView)
#include "test_video_view.moc"
