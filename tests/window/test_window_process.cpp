// The program's life as a process: the signals a session ends it with close the window in its
// usual order and exit 0, and only one viewer runs per settings file. The window runs in
// processes of its own, this executable started again with a role as its first argument, and
// the program itself is started twice on one settings folder.
#include "capture/capture_thread.h"
#include "support/fake_source.h"
#include "ui/glass_slider.h"
#include "window/main_window.h"
#include "window/quit_signals.h"
#include "window/single_instance.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <thread>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char *const ROLE_SIGNALLED = "--signalled";
const char *const ROLE_HOLDER = "--holder";
const char *const ROLE_FORKS = "--forks";

// The scriptable source at about a device's pace: at a thousand frames a second the window's
// event loop would be busier than any card keeps it, and slow to get to the signal.
class PacedSource : public FakeSource
{
public:
    using FakeSource::FakeSource;
    bool read(CardFrame &out) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        return FakeSource::read(out);
    }
};

// Role: the window as the program builds it, with the signals caught as main catches them.
// Once frames show, a change is made that the deferred save has not written yet (the volume
// and the window's size), and "ready" is written into `dir` for the test to send its signal.
// With "blocked" as third argument the capture's read blocks from then on, as a stuck driver's;
// with "full" the window goes full screen right after the change.
int signalled(int argc, char **argv)
{
    QuitSignals::hold_back(); // as the program's main, before any thread
    QApplication app(argc, argv);
    QuitSignals quit;
    const QString dir = QString::fromLocal8Bit(argv[2]);
    const bool block = argc > 3 && std::strcmp(argv[3], "blocked") == 0;
    const bool full = argc > 3 && std::strcmp(argv[3], "full") == 0;
    auto ctl = std::make_shared<SourceControl>();
    MainWindowDeps d;
    d.sources = [ctl](const CaptureConfig &) -> std::unique_ptr<FrameSource> {
        return std::make_unique<PacedSource>(ctl);
    };
    d.video_devices = DeviceList {};
    d.audio_devices = AudioDeviceLists {};
    d.settings_file = QDir(dir).filePath(QStringLiteral("Orlavo.ini"));
    MainWindow window(d);
    QObject::connect(&quit, &QuitSignals::requested, &window, &QWidget::close);
    window.show();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &window, [&] {
        if (window.display_fps() <= 0.0 && ctl->reads < 10)
            return;
        if (block && ctl->blocked == 0) {
            ctl->set_mode(SourceControl::Mode::Block);
            return;
        }
        poll.stop();
        window.sl_vol->setValue(37);
        window.resize(900, 500);
        if (full)
            window.toggle_fullscreen();
        QFile f(QDir(dir).filePath(QStringLiteral("ready")));
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray::number(QCoreApplication::applicationPid()));
    });
    poll.start(10);
    const int code = app.exec();
    // As the program's main: a worker let go in its read is not torn down around.
    if (CaptureThread::abandoned_count() > 0)
        std::_Exit(code);
    return code;
}

// Role: holds the signals back as main does, then forks. Exits 0 when the forked child has them
// unblocked and this process still holds them, 1 when the child inherited them held, 2 when
// this process lost them.
int forks()
{
    QuitSignals::hold_back();
    const pid_t child = ::fork();
    if (child == 0) {
        sigset_t now;
        pthread_sigmask(SIG_BLOCK, nullptr, &now);
        ::_exit(sigismember(&now, SIGTERM) || sigismember(&now, SIGHUP) ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    sigset_t now;
    pthread_sigmask(SIG_BLOCK, nullptr, &now);
    if (!sigismember(&now, SIGTERM))
        return 2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
}

// Role: holds the viewer's lock on `dir` and listens, until killed.
int holder(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    SingleInstance instance(QString::fromLocal8Bit(argv[2]));
    if (instance.claim() != SingleInstance::Claim::Viewer)
        return 2;
    QFile f(QDir(QString::fromLocal8Bit(argv[2])).filePath(QStringLiteral("ready")));
    if (f.open(QIODevice::WriteOnly))
        f.write("1");
    f.close();
    return app.exec();
}

QProcessEnvironment home_env(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(home).filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("JACK_NO_START_SERVER"), QStringLiteral("1"));
    return env;
}

bool wait_for_file(const QString &path, int timeout_ms)
{
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(path)) {
        if (t.elapsed() > timeout_ms)
            return false;
        QTest::qWait(5);
    }
    return true;
}

// The real program on a private home that has seen its first run, on the offscreen platform
// the tests run on.
// The program's full-size frames run the picture through OpenCV's thread pool, whose own
// synchronisation the race checker does not see: under it the program crawls through its
// reports. The roles cover the close there.
#ifdef __SANITIZE_THREAD__
constexpr bool PROGRAM_RUNS = false;
#else
constexpr bool PROGRAM_RUNS = true;
#endif

// How soon a signal must end the process: the logout's 3.5 s, stretched under the race checker,
// which slows every step of a close (its own bounded waits excepted) several times over.
#ifdef __SANITIZE_THREAD__
constexpr qint64 CLOSE_LIMIT_MS = 7000;
#else
constexpr qint64 CLOSE_LIMIT_MS = 3500;
#endif

void start_program(QProcess &p, const QString &home)
{
    p.setProcessEnvironment(home_env(home));
    // What it says (a sanitizer's report) reaches the test's log; a pipe nobody reads would
    // stop it once full.
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral(ORLAVO_PROGRAM), {});
}

QString program_folder(const QString &home)
{
    return QDir(home).filePath(QStringLiteral(".config/Orlavo"));
}

void mark_onboarded(const QString &home)
{
    QSettings(QDir(program_folder(home)).filePath(QStringLiteral("Orlavo.ini")),
              QSettings::IniFormat)
        .setValue(QStringLiteral("onboarded"), true);
}

// Ends `p` with SIGTERM; its exit status, or -1 when it did not end within `ms` (generous: how
// soon is the signal test's to check, and builds with sanitizers are slow).
int terminate(QProcess &p, int ms = 8000)
{
    ::kill(pid_t(p.processId()), SIGTERM);
    if (!p.waitForFinished(ms))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
}

using Claim = SingleInstance::Claim;

// Sets an environment variable, or unsets it for a null value, until the end of the scope.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, const QByteArray &value)
        : _name(name), _had(qEnvironmentVariableIsSet(name)), _old(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (_had)
            qputenv(_name, _old);
        else
            qunsetenv(_name);
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *_name;
    bool _had;
    QByteArray _old;
};

// A folder under `base` whose path is longer than any Unix socket's may be.
QString deep_folder(const QString &base)
{
    QString path = base;
    while (path.size() < 160)
        path += QStringLiteral("/dossier-de-reglages");
    QDir().mkpath(path);
    return path;
}

// Makes a lock file look written a minute ago, as one a viewer left long before.
bool age(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadWrite)
        && f.setFileTime(QDateTime::currentDateTime().addSecs(-60),
                         QFileDevice::FileModificationTime);
}

QByteArray lock_lines(qint64 pid, const QByteArray &app, const QByteArray &host)
{
    return QByteArray::number(pid) + '\n' + app + '\n' + host + '\n';
}

// The name QLockFile writes for this process: its program file's.
QByteArray own_app()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8();
}

} // namespace

class TestWindowProcess : public QObject
{
    Q_OBJECT

private slots:
    void a_signal_closes_the_window_in_order_data();
    void a_signal_closes_the_window_in_order();
    void a_forked_process_gets_the_signals_back();
    void a_later_start_asks_the_first_one_forward();
    void a_lock_left_by_a_dead_viewer_is_taken_over_data();
    void a_lock_left_by_a_dead_viewer_is_taken_over();
    void a_start_says_why_the_viewer_does_not_come_forward_data();
    void a_start_says_why_the_viewer_does_not_come_forward();
    void connections_that_say_nothing_are_dropped_data();
    void connections_that_say_nothing_are_dropped();
    void a_later_start_reaches_the_viewer_wherever_it_listens_data();
    void a_later_start_reaches_the_viewer_wherever_it_listens();
    void the_program_runs_once_per_settings_file();
    void the_program_takes_over_after_a_killed_one();
};

void TestWindowProcess::a_signal_closes_the_window_in_order_data()
{
    // The signal, whether a capture read is stuck meanwhile, and whether the signal was ignored
    // when the program started (as nohup does with SIGHUP), which must keep it running until a
    // SIGTERM closes it.
    // "full": the window went full screen right after the change; its plain size is kept.
    QTest::addColumn<int>("signal_number");
    QTest::addColumn<QString>("role_option");
    QTest::addColumn<bool>("ignored");
    QTest::newRow("SIGTERM, as at logout") << int(SIGTERM) << QString() << false;
    QTest::newRow("SIGINT, Ctrl+C in a terminal") << int(SIGINT) << QString() << false;
    QTest::newRow("SIGHUP, the terminal gone") << int(SIGHUP) << QString() << false;
    QTest::newRow("SIGTERM with a capture read stuck")
        << int(SIGTERM) << QStringLiteral("blocked") << false;
    QTest::newRow("SIGTERM just after going full screen")
        << int(SIGTERM) << QStringLiteral("full") << false;
    QTest::newRow("SIGHUP under nohup") << int(SIGHUP) << QString() << true;
}

void TestWindowProcess::a_signal_closes_the_window_in_order()
{
    QFETCH(int, signal_number);
    QFETCH(QString, role_option);
    QFETCH(bool, ignored);
    QTemporaryDir home;
    QProcess p;
    p.setProcessEnvironment(home_env(home.path()));
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    if (ignored)
        p.setChildProcessModifier([signal_number] { ::signal(signal_number, SIG_IGN); });
    QStringList args {ROLE_SIGNALLED, home.path()};
    if (!role_option.isEmpty())
        args << role_option;
    p.start(QCoreApplication::applicationFilePath(), args);
    QVERIFY(p.waitForStarted());
    QVERIFY2(wait_for_file(home.filePath(QStringLiteral("ready")), 15000), "never ready");

    if (ignored) {
        ::kill(pid_t(p.processId()), signal_number);
        QVERIFY2(!p.waitForFinished(1000), "a signal ignored from the start ended it");
        signal_number = SIGTERM;
    }
    QElapsedTimer took;
    took.start();
    ::kill(pid_t(p.processId()), signal_number);
    QVERIFY2(p.waitForFinished(8000), "still running");
    QVERIFY2(took.elapsed() < CLOSE_LIMIT_MS, qPrintable(QString::number(took.elapsed())));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);

    // The change made a moment before the signal is on disk.
    const QSettings s(home.filePath(QStringLiteral("Orlavo.ini")), QSettings::IniFormat);
    QCOMPARE(s.value(QStringLiteral("volume")).toString(), QStringLiteral("37"));
    QCOMPARE(s.value(QStringLiteral("fullscreen")).toString(),
             role_option == QLatin1String("full") ? QStringLiteral("true")
                                                  : QStringLiteral("false"));
    QCOMPARE(s.value(QStringLiteral("window_width")).toString(), QStringLiteral("900"));
    QCOMPARE(s.value(QStringLiteral("window_height")).toString(), QStringLiteral("500"));
}

void TestWindowProcess::a_forked_process_gets_the_signals_back()
{
    // A program a library starts (an audio server on demand) must not inherit them held.
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QCoreApplication::applicationFilePath(), {ROLE_FORKS});
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
}

void TestWindowProcess::a_later_start_asks_the_first_one_forward()
{
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("config/Orlavo"));
    auto first = std::make_unique<SingleInstance>(folder);
    QSignalSpy asked(first.get(), &SingleInstance::raise_requested);
    QCOMPARE(first->claim(), Claim::Viewer);
    QVERIFY(QFile::exists(QDir(folder).filePath(QStringLiteral("Orlavo.lock"))));

    SingleInstance second(folder);
    QCOMPARE(second.claim(), Claim::Forwarded);
    QTRY_COMPARE(asked.count(), 1);

    // Another settings folder is another viewer's.
    QTemporaryDir other;
    SingleInstance elsewhere(other.path());
    QCOMPARE(elsewhere.claim(), Claim::Viewer);
    QCOMPARE(asked.count(), 1);
    QVERIFY(elsewhere.listening_name() != first->listening_name());

    // Once the first has gone, the next start is the viewer.
    first.reset();
    SingleInstance third(folder);
    QCOMPARE(third.claim(), Claim::Viewer);
}

namespace {

// What a viewer's start finds in the settings folder.
enum class Lock {
    Killed, // a viewer killed outright: its lock file and its socket stay behind
    Ended, // names a process of this host that ended and whose number nobody holds now
    Random, // 300 random bytes
    Empty, // a power cut just after the file was created
    OtherHost, // "999999", "orlavo", "old-hostname": as another host, or this one renamed, left it
    Renamed, // this live process, under the host's former name
    OtherProgram, // a live process of this host that runs another program
    Unreadable, // a file this user may not read
    LiveViewer, // this live process under its own name and this host's, its flock aside
    JustCreated, // empty, as a start leaves it for the moment before it writes its lines
};

} // namespace

void TestWindowProcess::a_lock_left_by_a_dead_viewer_is_taken_over_data()
{
    // How the viewer died, or what else the lock holds; whether the next start takes it over.
    // Any lock that does not name a live viewer of this host is taken over; one that does is
    // left alone even without its flock, as is one that says nothing yet but was only just
    // created.
    QTest::addColumn<int>("lock_kind");
    QTest::addColumn<bool>("taken_over");
    QTest::newRow("killed with SIGKILL") << int(Lock::Killed) << true;
    QTest::newRow("a lock naming an ended process") << int(Lock::Ended) << true;
    QTest::newRow("300 random bytes") << int(Lock::Random) << true;
    QTest::newRow("an empty file") << int(Lock::Empty) << true;
    QTest::newRow("another host's name") << int(Lock::OtherHost) << true;
    QTest::newRow("a live process under the host's former name") << int(Lock::Renamed) << true;
    QTest::newRow("a live process of another program") << int(Lock::OtherProgram) << true;
    QTest::newRow("a file that cannot be read") << int(Lock::Unreadable) << true;
    QTest::newRow("a live viewer of this host") << int(Lock::LiveViewer) << false;
    QTest::newRow("a lock a start has just created") << int(Lock::JustCreated) << false;
}

void TestWindowProcess::a_lock_left_by_a_dead_viewer_is_taken_over()
{
    QFETCH(int, lock_kind);
    const auto lock = Lock(lock_kind);
    QFETCH(bool, taken_over);
    if (lock == Lock::Unreadable && ::geteuid() == 0)
        QSKIP("root reads any file");
    QTemporaryDir home;
    const QString folder = home.path();
    const QString path = QDir(folder).filePath(QStringLiteral("Orlavo.lock"));
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    QByteArray content;
    switch (lock) {
    case Lock::Killed:
        p.start(QCoreApplication::applicationFilePath(), {ROLE_HOLDER, folder});
        QVERIFY(wait_for_file(QDir(folder).filePath(QStringLiteral("ready")), 10000));
        // Held while it lives.
        QCOMPARE(SingleInstance(folder).claim(), Claim::Forwarded);
        p.kill();
        QVERIFY(p.waitForFinished(5000));
        break;
    case Lock::Ended:
        p.start(QStringLiteral("sleep"), {QStringLiteral("0.2")});
        QVERIFY(p.waitForStarted());
        QVERIFY(p.processId() > 0);
        content = lock_lines(p.processId(), "orlavo", host);
        QVERIFY(p.waitForFinished(5000));
        break;
    case Lock::Random:
        content.resize(300);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(content.data()), 75);
        break;
    case Lock::Empty:
    case Lock::JustCreated:
        break;
    case Lock::OtherHost:
        content = "999999\norlavo\nold-hostname\n";
        break;
    case Lock::Renamed:
        content = lock_lines(QCoreApplication::applicationPid(), own_app(), "old-hostname");
        break;
    case Lock::OtherProgram:
        p.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        QVERIFY(p.waitForStarted());
        content = lock_lines(p.processId(), "orlavo", host);
        break;
    case Lock::Unreadable:
        content = lock_lines(QCoreApplication::applicationPid(), own_app(), host);
        break;
    case Lock::LiveViewer:
        content = lock_lines(QCoreApplication::applicationPid(), own_app(), host);
        break;
    }
    if (lock != Lock::Killed) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(content), content.size());
        f.close();
        // Left long ago: a start that has only just created its lock is not taken over.
        if (lock != Lock::JustCreated)
            QVERIFY(age(path));
        if (lock == Lock::Unreadable)
            QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
    }
    QVERIFY(QFile::exists(path));

    SingleInstance::Limits limits;
    limits.ask_ms = 1000;
    SingleInstance next(folder, limits);
    QSignalSpy asked(&next, &SingleInstance::raise_requested);
    if (!taken_over) {
        // Nothing listens for it: the start says so rather than waiting or leaving silently.
        QCOMPARE(next.claim(), Claim::Unreachable);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content);
        return;
    }
    QCOMPARE(next.claim(), Claim::Viewer);
    // It listens where the dead one did: a later start reaches it.
    QCOMPARE(SingleInstance(folder).claim(), Claim::Forwarded);
    QTRY_COMPARE(asked.count(), 1);
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(5000);
    }
}

void TestWindowProcess::a_start_says_why_the_viewer_does_not_come_forward_data()
{
    // A viewer that hangs (stopped: the system still queues a connection to its socket) does
    // not answer; one that listens nowhere cannot be asked. Either way the start tells main
    // so, for a dialog, and leaves the lock alone.
    QTest::addColumn<bool>("hangs");
    QTest::addColumn<Claim>("claim");
    QTest::newRow("a viewer that hangs") << true << Claim::Unanswered;
    QTest::newRow("a viewer that listens nowhere") << false << Claim::Unreachable;
}

void TestWindowProcess::a_start_says_why_the_viewer_does_not_come_forward()
{
    QFETCH(bool, hangs);
    QFETCH(Claim, claim);
    QTemporaryDir home;
    const QString folder = home.path();
    const QString path = QDir(folder).filePath(QStringLiteral("Orlavo.lock"));
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    QLockFile held(path);
    if (hangs) {
        p.start(QCoreApplication::applicationFilePath(), {ROLE_HOLDER, folder});
        QVERIFY(wait_for_file(QDir(folder).filePath(QStringLiteral("ready")), 10000));
        ::kill(pid_t(p.processId()), SIGSTOP);
    } else {
        QVERIFY(held.tryLock(0));
        QVERIFY(age(path));
    }
    SingleInstance::Limits limits;
    limits.ask_ms = 1000;
    const Claim got = SingleInstance(folder, limits).claim();
    if (hangs) {
        ::kill(pid_t(p.processId()), SIGCONT);
        p.kill();
        QVERIFY(p.waitForFinished(5000));
    }
    QCOMPARE(got, claim);
    QVERIFY(!SingleInstance::message(got).isEmpty());
}

void TestWindowProcess::connections_that_say_nothing_are_dropped_data()
{
    // Connections that are opened and never write: each goes once its time to ask has passed,
    // and beyond the few served at once the oldest go at once. A real request still gets
    // through.
    QTest::addColumn<int>("request_ms");
    QTest::addColumn<int>("served");
    QTest::addColumn<int>("idle");
    QTest::addColumn<int>("dropped");
    QTest::newRow("after their time") << 200 << 8 << 5 << 5;
    QTest::newRow("beyond those served at once") << 600000 << 4 << 7 << 3;
}

void TestWindowProcess::connections_that_say_nothing_are_dropped()
{
    QFETCH(int, request_ms);
    QFETCH(int, served);
    QFETCH(int, idle);
    QFETCH(int, dropped);
    QTemporaryDir home;
    SingleInstance::Limits limits;
    limits.request_ms = request_ms;
    limits.connections = served;
    SingleInstance viewer(home.path(), limits);
    QSignalSpy asked(&viewer, &SingleInstance::raise_requested);
    QCOMPARE(viewer.claim(), Claim::Viewer);
    QVERIFY(!viewer.listening_name().isEmpty());

    std::vector<std::unique_ptr<QLocalSocket>> sockets;
    for (int i = 0; i < idle; ++i) {
        sockets.push_back(std::make_unique<QLocalSocket>());
        sockets.back()->connectToServer(viewer.listening_name());
        QVERIFY(sockets.back()->waitForConnected(2000));
        // Taken in by the viewer in the order they came.
        QCoreApplication::processEvents();
    }
    const auto closed
        = [&](int i) { return sockets[size_t(i)]->state() == QLocalSocket::UnconnectedState; };
    for (int i = 0; i < dropped; ++i)
        QTRY_VERIFY_WITH_TIMEOUT(closed(i), 5000);
    for (int i = dropped; i < idle; ++i)
        QVERIFY2(!closed(i), qPrintable(QString::number(i)));

    QCOMPARE(SingleInstance(home.path()).claim(), Claim::Forwarded);
    QTRY_COMPARE(asked.count(), 1);
}

void TestWindowProcess::a_later_start_reaches_the_viewer_wherever_it_listens_data()
{
    // Where the user's runtime folder cannot take the socket (none, too deep for a socket's
    // path, read-only), the viewer listens elsewhere and a later start finds it there; where
    // no folder can, the later start says the viewer cannot be brought forward.
    // "runtime": "" unset, "deep", "read-only"; "deep_temp": the temporary folder too deep.
    QTest::addColumn<QString>("runtime");
    QTest::addColumn<bool>("deep_temp");
    QTest::addColumn<Claim>("claim");
    QTest::newRow("no runtime folder, a deep settings folder")
        << QString() << false << Claim::Forwarded;
    QTest::newRow("a deep runtime folder") << QStringLiteral("deep") << false << Claim::Forwarded;
    QTest::newRow("a read-only runtime folder")
        << QStringLiteral("read-only") << false << Claim::Forwarded;
    QTest::newRow("no folder a socket fits in") << QString() << true << Claim::Unreachable;
}

void TestWindowProcess::a_later_start_reaches_the_viewer_wherever_it_listens()
{
    QFETCH(QString, runtime);
    QFETCH(bool, deep_temp);
    QFETCH(Claim, claim);
    QTemporaryDir home;
    // The settings folder is too deep for a socket in every row.
    const QString folder = deep_folder(home.filePath(QStringLiteral("config")));
    QByteArray runtime_dir; // unset
    if (runtime == QLatin1String("deep")) {
        runtime_dir = QFile::encodeName(deep_folder(home.filePath(QStringLiteral("run"))));
        QVERIFY(::chmod(runtime_dir.constData(), 0700) == 0);
    } else if (runtime == QLatin1String("read-only")) {
        // Root writes into any folder whatever its mode: a read-only file system's, then.
        if (::geteuid() == 0) {
            runtime_dir = "/proc";
        } else {
            runtime_dir = QFile::encodeName(home.filePath(QStringLiteral("run")));
            QVERIFY(QDir().mkpath(QString::fromLocal8Bit(runtime_dir)));
            QVERIFY(::chmod(runtime_dir.constData(), 0500) == 0);
        }
    }
    const ScopedEnv run("XDG_RUNTIME_DIR", runtime_dir);
    const ScopedEnv temp(
        "TMPDIR", deep_temp ? QFile::encodeName(deep_folder(home.filePath("tmp"))) : QByteArray());

    SingleInstance first(folder);
    QSignalSpy asked(&first, &SingleInstance::raise_requested);
    QCOMPARE(first.claim(), Claim::Viewer);
    QVERIFY(age(QDir(folder).filePath(QStringLiteral("Orlavo.lock"))));
    SingleInstance::Limits limits;
    limits.ask_ms = 1000;
    QCOMPARE(SingleInstance(folder, limits).claim(), claim);
    if (claim == Claim::Forwarded)
        QTRY_COMPARE(asked.count(), 1);
    else
        QCOMPARE(asked.count(), 0);
}

void TestWindowProcess::the_program_runs_once_per_settings_file()
{
    if (!PROGRAM_RUNS)
        QSKIP("the program itself is not run under the race checker");
    QTemporaryDir home, other_home;
    mark_onboarded(home.path());
    mark_onboarded(other_home.path());
    QProcess first, second, other;
    start_program(first, home.path());
    QVERIFY(first.waitForStarted());
    QVERIFY(wait_for_file(QDir(program_folder(home.path())).filePath("Orlavo.lock"), 15000));

    start_program(second, home.path());
    QVERIFY2(second.waitForFinished(10000), "a second viewer runs on the same settings");
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);

    // A viewer of other settings runs beside it.
    start_program(other, other_home.path());
    QVERIFY(other.waitForStarted());
    QVERIFY(!other.waitForFinished(2000));

    QCOMPARE(terminate(first), 0);
    QCOMPARE(terminate(other), 0);
    QVERIFY(!QFile::exists(QDir(program_folder(home.path())).filePath("Orlavo.lock")));
}

void TestWindowProcess::the_program_takes_over_after_a_killed_one()
{
    if (!PROGRAM_RUNS)
        QSKIP("the program itself is not run under the race checker");
    QTemporaryDir home;
    mark_onboarded(home.path());
    QProcess killed, next;
    start_program(killed, home.path());
    QVERIFY(wait_for_file(QDir(program_folder(home.path())).filePath("Orlavo.lock"), 15000));
    QTest::qWait(500);
    killed.kill();
    QVERIFY(killed.waitForFinished(5000));

    start_program(next, home.path());
    QVERIFY(next.waitForStarted());
    QVERIFY2(!next.waitForFinished(4000), "the killed viewer's lock kept the next one out");
    QCOMPARE(terminate(next), 0);
}

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], ROLE_SIGNALLED) == 0)
        return signalled(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], ROLE_HOLDER) == 0)
        return holder(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], ROLE_FORKS) == 0)
        return forks();
    QApplication app(argc, argv);
    TestWindowProcess t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "test_window_process.moc"
