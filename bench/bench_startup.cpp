// Start-up figures with the demonstration pattern on a later start (no onboarding): from the
// program's first line to the window's construction, to the capture's first answer (the
// pattern's first frame or status, which releases the intro), and to the end of the intro.
//   bench_startup   (use QT_QPA_PLATFORM or DISPLAY to pick the screen)
#include "intro/splash_overlay.h"
#include "window/main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QElapsedTimer launch;
    launch.start();
    QApplication app(argc, argv);

    QTemporaryDir home;
    MainWindowDeps deps;
    deps.video_devices = DeviceList {};
    deps.settings_file = home.filePath(QStringLiteral("Orlavo.ini"));
    QSettings(deps.settings_file, QSettings::IniFormat).setValue(QStringLiteral("onboarded"), true);

    MainWindow w(deps);
    const double built_ms = launch.nsecsElapsed() / 1e6;
    w.show();

    double answered_ms = -1.0;
    double splash_end_ms = -1.0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (answered_ms < 0 && w.splash->ready())
            answered_ms = launch.nsecsElapsed() / 1e6;
    });
    poll.start(1);
    QObject::connect(w.splash, &SplashOverlay::finished, [&] {
        splash_end_ms = launch.nsecsElapsed() / 1e6;
        QTimer::singleShot(100, &app, &QApplication::quit);
    });
    QTimer::singleShot(15000, &app, &QApplication::quit);
    app.exec();
    w.close();

    std::printf("platform                 %s\n", qPrintable(QGuiApplication::platformName()));
    std::printf("window built             %.0f ms after launch\n", built_ms);
    std::printf("capture answered         %.0f ms after launch\n", answered_ms);
    std::printf("logo intro ended         %.0f ms after launch  (hold %d ms + outro %d ms = %d)\n",
                splash_end_ms, SplashOverlay::MIN_HOLD_MS, SplashOverlay::OUTRO_MS,
                SplashOverlay::MIN_HOLD_MS + SplashOverlay::OUTRO_MS);
    return splash_end_ms > 0 ? 0 : 1;
}
