// The real program window on a real X server (the test script's private Xvfb): the
// logo intro gives way to the demonstration pattern, letterboxed, and closing is prompt.
#include "capture/capture_thread.h"
#include "intro/onboarding.h"
#include "intro/splash_overlay.h"
#include "video/video_view.h"
#include "window/main_window.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

class TestWindowOnScreen : public QObject
{
    Q_OBJECT

private slots:
    void pattern_fades_in_and_closing_is_prompt();
    void size_and_place_come_back_at_every_start();
};

void TestWindowOnScreen::pattern_fades_in_and_closing_is_prompt()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server (run through scripts/test)");

    // A later start: no onboarding after the intro.
    QTemporaryDir home;
    MainWindowDeps d;
    d.video_devices = DeviceList {};
    d.settings_file = home.filePath(QStringLiteral("Orlavo.ini"));
    QSettings(d.settings_file, QSettings::IniFormat).setValue(QStringLiteral("onboarded"), true);
    MainWindow w(d);
    QCOMPARE(w.windowTitle(), QStringLiteral("Orlavo"));
    QCOMPARE(w.size(), QSize(1280, 720));
    w.resize(1000, 720); // not 16:9: the pattern is pillarboxed
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    // The intro covers everything until the pattern has answered and its hold is over.
    QVERIFY(w.splash->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(w.display_fps() > 0.0, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(w.splash->isHidden(), 8000);
    QVERIFY(w.onboard->isHidden());
    QTRY_COMPARE_WITH_TIMEOUT(w.view->veil(), 0.0, 3000);
    QVERIFY(w.status_text().startsWith(QStringLiteral("Mode démo · 1920×1080")));

    const QImage shot = w.screen()->grabWindow(w.winId()).toImage();
    QVERIFY(!shot.isNull());
    const double dpr = shot.devicePixelRatio();
    auto at = [&](int x, int y) { return shot.pixelColor(int(x * dpr), int(y * dpr)); };
    const QRectF g = w.view->picture_geometry();
    QVERIFY(g.y() > 0); // 1000 × 720 is narrower than 16:9: bars above and below
    QCOMPARE(at(500, int(g.y() / 2)), QColor(Qt::black));
    // Inside the picture: the pattern's green ramp grows downwards.
    const QColor top = at(int(g.x() + 5), int(g.y() + 5));
    const QColor bottom = at(int(g.x() + 5), int(g.bottom() - 60));
    QVERIFY2(bottom.green() > top.green() + 100,
             qPrintable(QString("%1 %2").arg(top.name(), bottom.name())));

    // The pattern's read ends within a frame period, so closing ends the worker rather than
    // letting it go.
    const int let_go = CaptureThread::abandoned_count();
    w.close();
    QVERIFY(w.capture->isFinished());
    QCOMPARE(CaptureThread::abandoned_count(), let_go);
}

void TestWindowOnScreen::size_and_place_come_back_at_every_start()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server (run through scripts/test)");
    QTemporaryDir home;
    MainWindowDeps d;
    d.video_devices = DeviceList {};
    d.settings_file = home.filePath(QStringLiteral("Orlavo.ini"));
    QSettings(d.settings_file, QSettings::IniFormat).setValue(QStringLiteral("onboarded"), true);
    const QRect chosen(150, 60, 1000, 562);
    for (int start = 1; start <= 3; ++start) {
        MainWindow w(d);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        if (start == 1)
            w.setGeometry(chosen);
        // The native window too, not only the widget.
        QTRY_COMPARE(w.windowHandle()->geometry(), chosen);
        QCOMPARE(w.geometry(), chosen);
        w.close();
        // Beside the window's own keys, the form an earlier version reads, for the same place:
        // X11 places windows. Read through a copy: objects on one path share what they hold.
        QTemporaryDir copy_dir;
        const QString copy = copy_dir.filePath(QStringLiteral("copy.ini"));
        QVERIFY(QFile::copy(d.settings_file, copy));
        const QByteArray geometry
            = QSettings(copy, QSettings::IniFormat).value(QStringLiteral("geometry")).toByteArray();
        QWidget earlier;
        QVERIFY(earlier.restoreGeometry(geometry));
        earlier.show();
        QVERIFY(QTest::qWaitForWindowExposed(&earlier));
        QTRY_COMPARE(earlier.geometry(), chosen);
    }
}

int main(int argc, char *argv[])
{
    // The test script names its private X server; without one the test is skipped.
    const QByteArray display = qgetenv("ORLAVO_TEST_DISPLAY");
    if (!display.isEmpty()) {
        qputenv("DISPLAY", display);
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QApplication app(argc, argv);
    TestWindowOnScreen t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_window_on_screen.moc"
