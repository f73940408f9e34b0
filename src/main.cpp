#include "audio/audio_worker.h"
#include "capture/capture_thread.h"
#include "common/asset_path.h"
#include "ui/app_font.h"
#include "window/console_quiet.h"
#include "window/main_window.h"
#include "window/quit_signals.h"
#include "window/single_instance.h"
#include "window/win_platform.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QSettings>

#include <cstdlib>

namespace {

// The folder of the settings file the window will open.
QString settings_folder()
{
    const QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Orlavo"),
                      QStringLiteral("Orlavo"));
    return QFileInfo(s.fileName()).absolutePath();
}

// Brings the window to the front as it is: a minimised one comes back in the state it had.
void bring_forward(MainWindow &window)
{
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
}

int run(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orlavo"));
    // Desktops match the window to the installed desktop entry, and so show its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.korvent.Orlavo"));
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setFont(app_font());
    QApplication::setWindowIcon(QIcon(asset_path(QStringLiteral("icon.ico"))));

    // Read from here on: a logout during the start closes the window as soon as it exists.
    QuitSignals quit;
    // A later start waits for the running viewer's answer in an event loop, where a signal is
    // read too: it ends the start there.
    bool quit_asked = false;
    const QMetaObject::Connection asked = QObject::connect(&quit, &QuitSignals::requested, &quit,
                                                           [&quit_asked] { quit_asked = true; });
    SingleInstance instance(settings_folder());
    const SingleInstance::Claim claim = instance.claim();
    QObject::disconnect(asked);
    if (quit_asked)
        return 0; // the session ends: no window, nor any dialog
    if (claim != SingleInstance::Claim::Viewer) {
        // The running viewer comes forward instead, or the user learns why it does not.
        const QString text = SingleInstance::message(claim);
        if (text.isEmpty())
            return 0;
        QMessageBox box(claim == SingleInstance::Claim::Unanswered ? QMessageBox::Warning
                                                                   : QMessageBox::Information,
                        QStringLiteral("Orlavo"), text, QMessageBox::Ok);
        QObject::connect(&quit, &QuitSignals::requested, &box, &QMessageBox::reject);
        box.exec();
        return 1;
    }

    MainWindow window;
    QObject::connect(&quit, &QuitSignals::requested, &window, &QWidget::close);
    QObject::connect(&instance, &SingleInstance::raise_requested, &window,
                     [&window] { bring_forward(window); });
    window.show();
    const int code = app.exec();
    // A capture driver or a sound server that never answered keeps a worker thread inside it;
    // tearing the process down around it could crash there, or wait on it for ever, so leave
    // at once.
    if (CaptureThread::abandoned_count() > 0 || AudioWorker::stuck_threads() > 0
        || ScreenshotWriter::abandoned_count() > 0) {
#ifdef _WIN32
        _boost_windows_timing(false);
#endif
        std::_Exit(code);
    }
    return code;
}

} // namespace

int main(int argc, char *argv[])
{
    // Before any thread: the quit signals then reach no thread but through the window's reader.
    QuitSignals::hold_back();
    // Before the application object, which has things to say about the session already.
    quiet_console();
#ifdef _WIN32
    set_app_identity();
    _boost_windows_timing(true);
#endif
    const int code = run(argc, argv);
#ifdef _WIN32
    _boost_windows_timing(false);
#endif
    return code;
}
