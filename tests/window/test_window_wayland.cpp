// The program on a real Wayland compositor (the test script's headless weston), natively: it
// shows its picture at the size it saved, keeps that size from one start to the next with the
// decorations Qt draws itself, goes full screen and back, closes on SIGTERM with status 0, and
// a compositor that dies takes no more than the last 600 ms of choices with it. What the
// compositor shows is read from its own screenshots.
#include "capture/capture_thread.h"
#include "intro/splash_overlay.h"
#include "ui/glass_slider.h"
#include "window/main_window.h"
#include "window/quit_signals.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sys/types.h>
#include <unistd.h>

namespace {

const char *const ROLE_TOGGLES = "--toggles";
const char *const ROLE_CHANGES = "--changes";
// The output the test script gives its compositor.
const QSize OUTPUT(1600, 900);

QString runtime_dir()
{
    return qEnvironmentVariable("ORLAVO_TEST_WAYLAND_RUNTIME");
}

QProcessEnvironment wayland_env(const QString &home, const QString &display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(home).filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_dir());
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    env.insert(QStringLiteral("JACK_NO_START_SERVER"), QStringLiteral("1"));
    // Nothing to fall back to: the window is Wayland's or none.
    env.remove(QStringLiteral("DISPLAY"));
    return env;
}

// The compositor's picture of its whole output, as its screenshot client writes it.
QImage screenshot(const QString &display)
{
    QTemporaryDir dir;
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.setProcessEnvironment(wayland_env(dir.path(), display));
    p.start(QStringLiteral("weston-screenshooter"), {});
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return {};
    const QStringList files = QDir(dir.path()).entryList({QStringLiteral("*.png")});
    return files.isEmpty() ? QImage() : QImage(QDir(dir.path()).filePath(files.first()));
}

// Where the demonstration pattern shows on the output: the rows and then the columns that hold
// many of its coloured pixels. Its blue grows to the right, its green downwards and its red
// swings with time, so that nearly all of it is far from grey; the desktop, the window's frame
// and title and the pattern's own white marks are grey or white, and the small icon in the
// title holds too few such pixels to count.
QRect pattern_rect(const QImage &shot)
{
    constexpr int MANY = 64;
    const QImage img = shot.convertToFormat(QImage::Format_RGB32);
    const auto coloured = [&](int x, int y) {
        const QRgb c = img.pixel(x, y);
        const int hi = std::max({qRed(c), qGreen(c), qBlue(c)});
        const int lo = std::min({qRed(c), qGreen(c), qBlue(c)});
        return hi - lo > 40;
    };
    int top = -1, bottom = -1;
    for (int y = 0; y < img.height(); ++y) {
        int n = 0;
        for (int x = 0; x < img.width(); ++x)
            n += coloured(x, y);
        if (n >= MANY) {
            top = top < 0 ? y : top;
            bottom = y;
        }
    }
    if (top < 0)
        return {};
    int left = -1, right = -1;
    for (int x = 0; x < img.width(); ++x) {
        int n = 0;
        for (int y = top; y <= bottom; ++y)
            n += coloured(x, y);
        if (n >= MANY) {
            left = left < 0 ? x : left;
            right = x;
        }
    }
    return left < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Where the pattern shows once it has settled: the same in two screenshots 0.7 s apart (longer
// than the fade-in), within `timeout_ms`; an empty rectangle when it never does.
QRect settled_pattern(const QString &display, int timeout_ms = 15000)
{
    QElapsedTimer t;
    t.start();
    QRect last;
    while (t.elapsed() < timeout_ms) {
        const QRect r = pattern_rect(screenshot(display));
        if (r.isValid() && r == last)
            return r;
        last = r;
        QTest::qWait(700);
    }
    return {};
}

bool wait_for_file(const QString &path, int timeout_ms)
{
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(path)) {
        if (t.elapsed() > timeout_ms)
            return false;
        QTest::qWait(10);
    }
    return true;
}

QString folder_of(const QString &home)
{
    return QDir(home).filePath(QStringLiteral(".config/Orlavo"));
}

QString settings_of(const QString &home)
{
    return QDir(folder_of(home)).filePath(QStringLiteral("Orlavo.ini"));
}

void mark_onboarded(const QString &settings_file)
{
    QSettings(settings_file, QSettings::IniFormat).setValue(QStringLiteral("onboarded"), true);
}

QSize saved_size(const QString &settings_file)
{
    const QSettings s(settings_file, QSettings::IniFormat);
    return QSize(s.value(QStringLiteral("window_width")).toInt(),
                 s.value(QStringLiteral("window_height")).toInt());
}

// Ends `p` with SIGTERM: its exit status, -1 when it did not end within 3.5 s, -2 on a crash.
int terminate(QProcess &p)
{
    ::kill(pid_t(p.processId()), SIGTERM);
    if (!p.waitForFinished(3500))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
}

// The window of a role: as the program builds it, on the settings file in `dir`, its signals
// caught as main catches them.
struct RoleWindow
{
    QuitSignals quit;
    std::unique_ptr<MainWindow> w;

    explicit RoleWindow(const QString &dir)
    {
        MainWindowDeps d;
        d.video_devices = DeviceList {};
        d.audio_devices = AudioDeviceLists {};
        d.settings_file = QDir(dir).filePath(QStringLiteral("Orlavo.ini"));
        w = std::make_unique<MainWindow>(d);
        QObject::connect(&quit, &QuitSignals::requested, w.get(), &QWidget::close);
        w->show();
    }
    // The intro is over and the pattern's frames reach the screen.
    bool picture_shown() const { return w->splash->isHidden() && w->display_fps() > 0.0; }
};

// Steps of a role: each waits until its condition holds, then acts. Returns the loop's status.
int run_steps(QApplication &app,
              std::vector<std::pair<std::function<bool()>, std::function<void()>>> steps)
{
    size_t next = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        while (next < steps.size() && steps[next].first()) {
            steps[next].second();
            ++next;
        }
    });
    poll.start(20);
    const int code = app.exec();
    if (CaptureThread::abandoned_count() > 0)
        std::_Exit(code);
    return code;
}

void mark(const QString &dir, const QString &name, const QByteArray &text = {})
{
    QFile f(QDir(dir).filePath(name));
    if (f.open(QIODevice::WriteOnly))
        f.write(text);
}

// Role: the window toggles full screen and back on the test's word, telling its size each time.
int toggles(int argc, char **argv)
{
    QuitSignals::hold_back(); // as the program's main, before any thread
    QApplication app(argc, argv);
    const QString dir = QString::fromLocal8Bit(argv[2]);
    RoleWindow r(dir);
    MainWindow &w = *r.w;
    QSize windowed;
    const auto said = [&](const char *name) { return QFile::exists(QDir(dir).filePath(name)); };
    const auto size_text
        = [&] { return QByteArray::number(w.width()) + ' ' + QByteArray::number(w.height()); };
    QElapsedTimer settle, back;
    return run_steps(
        app,
        {
            {[&] { return r.picture_shown(); },
             [&] {
                 windowed = w.size();
                 mark(dir, "windowed", size_text());
             }},
            {[&] { return said("go-full"); }, [&] { w.toggle_fullscreen(); }},
            // The compositor's configure gives the size.
            {[&] { return w.isFullScreen() && w.size() == w.screen()->geometry().size(); },
             [&] { settle.start(); }},
            {[&] { return settle.elapsed() > 500; }, [&] { mark(dir, "full", size_text()); }},
            {[&] { return said("go-back"); },
             [&] {
                 w.toggle_fullscreen();
                 back.start();
             }},
            // Given up on after 5 s, so that a window that comes back at another size fails the
            // comparison with that size rather than the wait.
            {[&] { return !w.isFullScreen() && (w.size() == windowed || back.elapsed() > 5000); },
             [&] { settle.start(); }},
            {[&] { return settle.elapsed() > 500; }, [&] { mark(dir, "back", size_text()); }},
        });
}

// Role: a choice and a new size, then nothing for longer than the deferred save waits.
int changes(int argc, char **argv)
{
    QuitSignals::hold_back(); // as the program's main, before any thread
    QApplication app(argc, argv);
    const QString dir = QString::fromLocal8Bit(argv[2]);
    RoleWindow r(dir);
    MainWindow &w = *r.w;
    QElapsedTimer since;
    return run_steps(app,
                     {
                         {[&] { return r.picture_shown(); },
                          [&] {
                              w.sl_vol->setValue(37);
                              w.resize(900, 500);
                              since.start();
                          }},
                         {[&] { return since.elapsed() > 800; }, [&] { mark(dir, "ready"); }},
                     });
}

} // namespace

class TestWindowWayland : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void the_program_shows_its_picture_and_keeps_its_size();
    void full_screen_and_back();
    void a_dead_compositor_takes_at_most_the_last_600_ms();

private:
    QString _display;
};

void TestWindowWayland::init()
{
    _display = qEnvironmentVariable("ORLAVO_TEST_WAYLAND_DISPLAY");
    if (_display.isEmpty() || runtime_dir().isEmpty())
        QSKIP("needs a Wayland compositor (run through scripts/test)");
}

void TestWindowWayland::the_program_shows_its_picture_and_keeps_its_size()
{
    QTemporaryDir home;
    QVERIFY(QDir().mkpath(folder_of(home.path())));
    mark_onboarded(settings_of(home.path()));
    QList<QSize> saved, shown;
    for (int start = 1; start <= 2; ++start) {
        QProcess p;
        p.setProcessEnvironment(wayland_env(home.path(), _display));
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QStringLiteral(ORLAVO_PROGRAM), {});
        QVERIFY(p.waitForStarted());
        // The intro holds at least 2.6 s and fades out in 0.6 s; the pattern then fills the
        // window.
        QTest::qWait(2000);
        const QImage shot = screenshot(_display);
        QVERIFY(!shot.isNull());
        QCOMPARE(shot.size(), OUTPUT);
        shown << settled_pattern(_display).size();
        QCOMPARE(p.state(), QProcess::Running);
        QCOMPARE(terminate(p), 0);
        saved << saved_size(settings_of(home.path()));
    }
    // 1280 × 720 fits the output: the first start's size, on screen and on disk, and the
    // second start's the same.
    QCOMPARE(saved[0], QSize(1280, 720));
    QCOMPARE(shown[0], QSize(1280, 720));
    QCOMPARE(saved[1], saved[0]);
    QCOMPARE(shown[1], shown[0]);
    // Wayland tells no position: none is kept, nor Qt's own geometry, which mixes the frame
    // drawn by the program into the content there.
    const QSettings kept(settings_of(home.path()), QSettings::IniFormat);
    QVERIFY(!kept.contains(QStringLiteral("window_x")));
    QVERIFY(!kept.contains(QStringLiteral("geometry")));
}

void TestWindowWayland::full_screen_and_back()
{
    QTemporaryDir dir;
    mark_onboarded(dir.filePath(QStringLiteral("Orlavo.ini")));
    QProcess p;
    p.setProcessEnvironment(wayland_env(dir.path(), _display));
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QCoreApplication::applicationFilePath(), {ROLE_TOGGLES, dir.path()});
    QVERIFY(p.waitForStarted());
    const auto step = [&](const char *wait_for, const char *then) {
        if (!wait_for_file(dir.filePath(QString::fromLatin1(wait_for)), 15000))
            return QRect();
        const QRect r = settled_pattern(_display);
        if (then)
            mark(dir.path(), QString::fromLatin1(then));
        return r;
    };

    const QRect windowed = step("windowed", "go-full");
    QCOMPARE(windowed.size(), QSize(1280, 720));
    // Full screen: the picture covers the whole output, nothing of the desktop left.
    QCOMPARE(step("full", "go-back"), QRect(QPoint(0, 0), OUTPUT));
    QCOMPARE(step("back", nullptr).size(), windowed.size());

    QCOMPARE(terminate(p), 0);
    const QSettings s(dir.filePath(QStringLiteral("Orlavo.ini")), QSettings::IniFormat);
    QCOMPARE(s.value(QStringLiteral("fullscreen")).toString(), QStringLiteral("false"));
    QCOMPARE(saved_size(dir.filePath(QStringLiteral("Orlavo.ini"))), QSize(1280, 720));
}

void TestWindowWayland::a_dead_compositor_takes_at_most_the_last_600_ms()
{
    // A compositor of its own, to kill.
    const QString display
        = QStringLiteral("orlavo-dying-%1").arg(QCoreApplication::applicationPid());
    QProcess compositor;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_dir());
    compositor.setProcessEnvironment(env);
    compositor.setStandardOutputFile(QProcess::nullDevice());
    compositor.setStandardErrorFile(QProcess::nullDevice());
    compositor.start(QStringLiteral("weston"),
                     {QStringLiteral("--backend=headless-backend.so"),
                      QStringLiteral("--socket=") + display, QStringLiteral("--no-config"),
                      QStringLiteral("--idle-time=0"), QStringLiteral("--width=1600"),
                      QStringLiteral("--height=900")});
    QVERIFY(compositor.waitForStarted());
    QVERIFY(wait_for_file(QDir(runtime_dir()).filePath(display), 10000));

    QTemporaryDir dir;
    mark_onboarded(dir.filePath(QStringLiteral("Orlavo.ini")));
    QProcess p;
    p.setProcessEnvironment(wayland_env(dir.path(), display));
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QCoreApplication::applicationFilePath(), {ROLE_CHANGES, dir.path()});
    QVERIFY(p.waitForStarted());
    const bool ready = wait_for_file(dir.filePath(QStringLiteral("ready")), 15000);
    compositor.kill();
    QVERIFY(compositor.waitForFinished(5000));
    QVERIFY(ready);
    // The toolkit ends the program when its display goes; nothing may hold it up.
    QVERIFY2(p.waitForFinished(5000), "still running without a compositor");

    const QSettings s(dir.filePath(QStringLiteral("Orlavo.ini")), QSettings::IniFormat);
    QCOMPARE(s.value(QStringLiteral("volume")).toString(), QStringLiteral("37"));
    QCOMPARE(saved_size(dir.filePath(QStringLiteral("Orlavo.ini"))), QSize(900, 500));
}

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], ROLE_TOGGLES) == 0)
        return toggles(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], ROLE_CHANGES) == 0)
        return changes(argc, argv);
    QGuiApplication app(argc, argv);
    TestWindowWayland t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "test_window_wayland.moc"
