// Frames and views of unusual sizes: the letterbox lands where the rules put it (scaled size
// rounded with halves to even, at least 1, centred rounding down), the backdrop is an eighth of
// the view and at least 2 × 2, and a view under 3 device pixels ignores frames.
#include "support/manual_clock.h"
#include "video/video_view.h"

#include <QImage>
#include <QTest>

namespace {

const cv::Scalar RED(0, 0, 255);

// A solid red frame, or a window of that size into a larger frame (rows not contiguous).
Frame red_frame(QSize s, bool window)
{
    if (!window)
        return Frame(s.height(), s.width(), CV_8UC3, RED);
    const Frame big(s.height() + 4, s.width() + 5, CV_8UC3, RED);
    return big(cv::Rect(3, 2, s.width(), s.height()));
}

} // namespace

class TestViewSizes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void unusual_sizes_are_letterboxed_data();
    void unusual_sizes_are_letterboxed();
    void a_view_under_three_pixels_ignores_frames_data();
    void a_view_under_three_pixels_ignores_frames();
    void shrinking_under_three_pixels_keeps_the_picture_until_it_grows();
};

void TestViewSizes::initTestCase()
{
    // The geometries below are in device pixels of a screen of ratio 1.
    VideoView v;
    QCOMPARE(v.devicePixelRatioF(), 1.0);
}

void TestViewSizes::unusual_sizes_are_letterboxed_data()
{
    QTest::addColumn<QSize>("view");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<bool>("window");
    QTest::addColumn<QRect>("picture"); // x, y, width, height
    QTest::addColumn<QSize>("backdrop");

    // Worked out by hand: scale = min(view w / frame w, view h / frame h).
    QTest::newRow("1×1 fills the height")
        << QSize(640, 360) << QSize(1, 1) << false << QRect(140, 0, 360, 360) << QSize(80, 45);
    QTest::newRow("2×2") << QSize(640, 360) << QSize(2, 2) << false << QRect(140, 0, 360, 360)
                         << QSize(80, 45);
    // 3 × 1 at 213.3: 640 × 213, centred at (360 − 213) / 2 = 73.5, rounded down.
    QTest::newRow("3×1, odd width")
        << QSize(640, 360) << QSize(3, 1) << false << QRect(0, 73, 640, 213) << QSize(80, 45);
    // 641 × 361 at 360 / 361: 639.2 × 360.
    QTest::newRow("641×361, odd both ways")
        << QSize(640, 360) << QSize(641, 361) << false << QRect(0, 0, 639, 360) << QSize(80, 45);
    QTest::newRow("641×361 window into a larger frame, shown 1:1")
        << QSize(641, 361) << QSize(641, 361) << true << QRect(0, 0, 641, 361) << QSize(80, 45);
    QTest::newRow("7680×4320 down to the view")
        << QSize(640, 360) << QSize(7680, 4320) << false << QRect(0, 0, 640, 360) << QSize(80, 45);
    QTest::newRow("7680×4320 in an odd view")
        << QSize(641, 361) << QSize(7680, 4320) << false << QRect(0, 0, 641, 361) << QSize(80, 45);
    // 0.083 of a pixel wide: one column, kept, in the middle.
    QTest::newRow("1×4320, a column")
        << QSize(640, 360) << QSize(1, 4320) << false << QRect(319, 0, 1, 360) << QSize(80, 45);
    QTest::newRow("7680×1, a row")
        << QSize(640, 360) << QSize(7680, 1) << false << QRect(0, 179, 640, 1) << QSize(80, 45);
    // 2 × 1 at 2.5: 5 × 2.5, the half going to the even 2.
    QTest::newRow("half a pixel goes to even")
        << QSize(5, 3) << QSize(2, 1) << false << QRect(0, 0, 5, 2) << QSize(2, 2);
    QTest::newRow("3×3 view, 1×1 frame")
        << QSize(3, 3) << QSize(1, 1) << false << QRect(0, 0, 3, 3) << QSize(2, 2);
    // 4320 · 3 / 7680 = 1.69.
    QTest::newRow("3×3 view, 7680×4320 frame")
        << QSize(3, 3) << QSize(7680, 4320) << false << QRect(0, 0, 3, 2) << QSize(2, 2);
    QTest::newRow("view narrower than 16")
        << QSize(9, 400) << QSize(1920, 1080) << false << QRect(0, 197, 9, 5) << QSize(2, 50);
}

void TestViewSizes::unusual_sizes_are_letterboxed()
{
    QFETCH(QSize, view);
    QFETCH(QSize, frame);
    QFETCH(bool, window);
    QFETCH(QRect, picture);
    QFETCH(QSize, backdrop);

    ManualClock clock;
    VideoView v(nullptr, clock.clock());
    v.resize(view);
    const Frame f = red_frame(frame, window);
    v.set_frame(f);

    QCOMPARE(v.picture_geometry(), QRectF(picture));
    QCOMPARE(v.image_pos(), QPointF(picture.topLeft()));
    QCOMPARE(v.display_frame().cols, picture.width());
    QCOMPARE(v.display_frame().rows, picture.height());
    QVERIFY(v.display_frame().isContinuous());
    QCOMPARE(v.source_frame().storage.data, f.data);

    // Painted: red in the picture's middle, black beside it when there is a bar.
    const QImage shot = v.grab().toImage();
    const QPoint mid = picture.center();
    QCOMPARE(shot.pixelColor(mid), QColor(255, 0, 0));
    if (picture.left() > 0)
        QCOMPARE(shot.pixelColor(picture.left() - 1, mid.y()), QColor(Qt::black));
    if (picture.top() > 0)
        QCOMPARE(shot.pixelColor(mid.x(), picture.top() - 1), QColor(Qt::black));

    const int64_t version = v.backdrop_version();
    v.set_blur(true);
    QCOMPARE(v.backdrop_version(), version + 1);
    const std::optional<QImage> b = v.backdrop();
    QVERIFY(b);
    QCOMPARE(b->size(), backdrop);

    // Adjusted too, at the same size.
    v.set_adjust(40, 1.5, 0.0);
    clock.advance(1.0);
    v.set_frame(f);
    QCOMPARE(v.display_frame().cols, picture.width());
    QCOMPARE(v.display_frame().rows, picture.height());
    QCOMPARE(v.backdrop()->size(), backdrop);
}

void TestViewSizes::a_view_under_three_pixels_ignores_frames_data()
{
    QTest::addColumn<QSize>("view");
    QTest::newRow("0×0") << QSize(0, 0);
    QTest::newRow("1×1") << QSize(1, 1);
    QTest::newRow("2×2") << QSize(2, 2);
    QTest::newRow("2 wide") << QSize(2, 400);
    QTest::newRow("2 high") << QSize(400, 2);
}

void TestViewSizes::a_view_under_three_pixels_ignores_frames()
{
    QFETCH(QSize, view);
    VideoView v;
    v.resize(view);
    QCOMPARE(v.size(), view);
    v.set_blur(true);
    const int64_t version = v.backdrop_version();
    for (const QSize s : {QSize(1, 1), QSize(2, 2), QSize(641, 361), QSize(7680, 4320)})
        v.set_frame(red_frame(s, false));
    QVERIFY(v.source_frame().empty());
    QVERIFY(v.display_frame().empty());
    QVERIFY(!v.backdrop());
    QCOMPARE(v.backdrop_version(), version);
    v.grab(); // paints black without a picture
}

void TestViewSizes::shrinking_under_three_pixels_keeps_the_picture_until_it_grows()
{
    VideoView v;
    v.resize(640, 360);
    v.show();
    const Frame f = red_frame(QSize(1920, 1080), false);
    v.set_frame(f);
    const uchar *shown = v.display_frame().data;

    v.resize(2, 2);
    QTRY_COMPARE(v.size(), QSize(2, 2));
    QCOMPARE(v.display_frame().data, shown);
    QCOMPARE(v.picture_geometry(), QRectF(0, 0, 640, 360));
    v.set_frame(red_frame(QSize(7680, 4320), false));
    QCOMPARE(v.source_frame().storage.data, f.data);

    v.resize(321, 180);
    QTRY_COMPARE(v.size(), QSize(321, 180));
    QCOMPARE(v.source_frame().storage.data, f.data);
    QCOMPARE(v.picture_geometry(), QRectF(0, 0, 320, 180));
}

QTEST_MAIN(TestViewSizes)
#include "test_view_sizes.moc"
