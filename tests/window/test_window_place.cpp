// Where the first start puts the window on screens of every shape, and which platforms tell the
// window's position. The window's own first start runs three times: on the tests' 1920 × 1080
// screen, on a 1024 × 600 one (small_screen.json), where 1280 × 720 does not fit, and on a
// 1280 × 720 one (hd_screen.json), where 1280 × 720 fits but its frame does not.
#include "support/window_rig.h"
#include "window/main_window.h"
#include "window/window_place.h"

#include <QScreen>
#include <QTest>
#include <QWindow>

class TestWindowPlace : public QObject
{
    Q_OBJECT

private slots:
    void start_geometry_fits_the_screen_data();
    void start_geometry_fits_the_screen();
    void the_frame_fits_the_screen_data();
    void the_frame_fits_the_screen();
    void platforms_that_place_windows_data();
    void platforms_that_place_windows();
    void a_first_start_fits_the_screen();
};

void TestWindowPlace::start_geometry_fits_the_screen_data()
{
    // The screen's available area in logical pixels (a scaled screen is smaller than its
    // pixels), and the window a first start gives.
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("1080p with a panel") << QRect(0, 0, 1920, 1040) << QRect(320, 160, 1280, 720);
    QTest::newRow("exactly 1280 × 720") << QRect(0, 0, 1280, 720) << QRect(0, 0, 1280, 720);
    QTest::newRow("1280 × 720 with a top panel")
        << QRect(0, 32, 1280, 688) << QRect(32, 34, 1216, 684);
    QTest::newRow("1080p at 1.5 ×, a bottom panel")
        << QRect(0, 0, 1280, 693) << QRect(24, 0, 1232, 693);
    QTest::newRow("1080p at 2 ×, a top panel") << QRect(0, 32, 960, 508) << QRect(32, 34, 896, 504);
    QTest::newRow("800 × 600") << QRect(0, 0, 800, 600) << QRect(0, 75, 800, 450);
    QTest::newRow("portrait 1080 × 1920") << QRect(0, 0, 1080, 1920) << QRect(4, 658, 1072, 603);
    QTest::newRow("a second screen right of the first")
        << QRect(1920, 0, 2560, 1440) << QRect(2560, 360, 1280, 720);
    QTest::newRow("a screen left of and above the first")
        << QRect(-1280, -720, 1280, 720) << QRect(-1280, -720, 1280, 720);
    QTest::newRow("tiny, one step of 16:9 wide") << QRect(0, 0, 20, 9) << QRect(2, 0, 16, 9);
    QTest::newRow("no screen") << QRect() << QRect(0, 0, 1280, 720);
}

void TestWindowPlace::start_geometry_fits_the_screen()
{
    QFETCH(QRect, available);
    QFETCH(QRect, expected);
    const QRect g = start_geometry(available);
    QCOMPARE(g, expected);
    if (available.isEmpty())
        return;
    QVERIFY(available.contains(g));
    QCOMPARE(g.width() * 9, g.height() * 16);
    // Centred: the margins on either side differ by at most the pixel a halving leaves over.
    QVERIFY(qAbs((g.left() - available.left()) - (available.right() - g.right())) <= 1);
    QVERIFY(qAbs((g.top() - available.top()) - (available.bottom() - g.bottom())) <= 1);
}

void TestWindowPlace::the_frame_fits_the_screen_data()
{
    // The window without its frame, the frame's margins, the screen's free area and the window
    // without its frame once fitted.
    QTest::addColumn<QRect>("content");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("expected");
    const QMargins openbox(1, 20, 1, 1), even(2, 2, 2, 2), none;
    QTest::newRow("1280 × 720 under a title bar")
        << QRect(1, 20, 1280, 720) << openbox << QRect(0, 0, 1280, 720) << QRect(24, 23, 1232, 693);
    QTest::newRow("1280 × 720, even borders")
        << QRect(2, 2, 1280, 720) << even << QRect(0, 0, 1280, 720) << QRect(8, 4, 1264, 711);
    QTest::newRow("1280 × 720 with a top panel, under a title bar")
        << QRect(32, 54, 1216, 684) << openbox << QRect(0, 32, 1280, 688)
        << QRect(48, 52, 1184, 666);
    QTest::newRow("1024 × 600, even borders")
        << QRect(2, 12, 1024, 576) << even << QRect(0, 0, 1024, 600) << QRect(8, 16, 1008, 567);
    QTest::newRow("no frame") << QRect(0, 0, 1280, 720) << none << QRect(0, 0, 1280, 720)
                              << QRect(0, 0, 1280, 720);
    QTest::newRow("room for the frame") << QRect(320, 160, 1280, 720) << openbox
                                        << QRect(0, 0, 1920, 1040) << QRect(320, 160, 1280, 720);
    QTest::newRow("frame just inside")
        << QRect(1, 20, 1278, 699) << openbox << QRect(0, 0, 1280, 720) << QRect(1, 20, 1278, 699);
    // A desktop that put the window half off its screen: the start's place again, whole.
    QTest::newRow("room, but placed past the edge")
        << QRect(1500, 500, 1280, 720) << openbox << QRect(0, 0, 1920, 1040)
        << QRect(320, 169, 1280, 720);
    QTest::newRow("a second screen right of the first")
        << QRect(1921, 20, 1280, 720) << openbox << QRect(1920, 0, 1280, 720)
        << QRect(1944, 23, 1232, 693);
    QTest::newRow("no screen") << QRect(1, 20, 1280, 720) << openbox << QRect()
                               << QRect(1, 20, 1280, 720);
    QTest::newRow("a frame that leaves no room")
        << QRect(0, 0, 1280, 720) << QMargins(10, 715, 10, 10) << QRect(0, 0, 1280, 720)
        << QRect(0, 0, 1280, 720);
}

void TestWindowPlace::the_frame_fits_the_screen()
{
    QFETCH(QRect, content);
    QFETCH(QMargins, frame);
    QFETCH(QRect, available);
    QFETCH(QRect, expected);
    const QRect g = framed_start_geometry(content, frame, available);
    QCOMPARE(g, expected);
    if (g == content)
        return;
    const QRect whole = g.marginsAdded(frame);
    QVERIFY(available.contains(whole));
    QCOMPARE(g.width() * 9, g.height() * 16);
    // The frame centred, and no larger 16:9 step would fit.
    QVERIFY(qAbs((whole.left() - available.left()) - (available.right() - whole.right())) <= 1);
    QVERIFY(qAbs((whole.top() - available.top()) - (available.bottom() - whole.bottom())) <= 1);
    QVERIFY(g.width() > 1280 - 16 || whole.width() + 16 > available.width()
            || whole.height() + 9 > available.height());
}

void TestWindowPlace::platforms_that_place_windows_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("places");
    QTest::newRow("X11") << QStringLiteral("xcb") << true;
    QTest::newRow("Windows") << QStringLiteral("windows") << true;
    QTest::newRow("offscreen") << QStringLiteral("offscreen") << true;
    QTest::newRow("Wayland") << QStringLiteral("wayland") << false;
    QTest::newRow("Wayland through EGL") << QStringLiteral("wayland-egl") << false;
}

void TestWindowPlace::platforms_that_place_windows()
{
    QFETCH(QString, platform);
    QFETCH(bool, places);
    QCOMPARE(platform_places_windows(platform), places);
}

void TestWindowPlace::a_first_start_fits_the_screen()
{
    WindowRig rig;
    rig.w = std::make_unique<MainWindow>(rig.deps());
    MainWindow &w = *rig.w;
    const QRect area = w.screen()->availableGeometry();
    const QRect g(w.pos(), w.size());
    QVERIFY2(
        area.contains(g),
        qPrintable(
            QStringLiteral("%1,%2 %3×%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height())));
    if (area.width() >= 1280 && area.height() >= 720) {
        QCOMPARE(g.size(), QSize(1280, 720));
    } else {
        QCOMPARE(g.width() * 9, g.height() * 16);
        // The largest: one more 16:9 step would not fit.
        QVERIFY(g.width() + 16 > area.width() || g.height() + 9 > area.height());
    }
    QVERIFY(qAbs((g.left() - area.left()) - (area.right() - g.right())) <= 1);
    QVERIFY(qAbs((g.top() - area.top()) - (area.bottom() - g.bottom())) <= 1);
    // Shown, with its frame now known: it stays as it is if the frame fits, else it takes the
    // largest 16:9 size whose frame does, once.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QMargins frame = w.windowHandle()->frameMargins();
    const bool fitted = area.contains(QRect(w.geometry()).marginsAdded(frame));
    QTRY_VERIFY2(area.contains(w.frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3×%4")
                                .arg(w.frameGeometry().x())
                                .arg(w.frameGeometry().y())
                                .arg(w.frameGeometry().width())
                                .arg(w.frameGeometry().height())));
    if (fitted) {
        QCOMPARE(w.size(), g.size());
    } else {
        QCOMPARE(w.width() * 9, w.height() * 16);
        QVERIFY(w.frameGeometry().width() + 16 > area.width()
                || w.frameGeometry().height() + 9 > area.height());
    }
    // Only once: a size chosen later stands, also one whose frame would run past the screen.
    w.resize(area.size());
    QCoreApplication::processEvents();
    QCOMPARE(w.size(), area.size());
}

QTEST_MAIN(TestWindowPlace)
#include "test_window_place.moc"
