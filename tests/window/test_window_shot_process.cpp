// Screenshots where a process of their own is needed, this executable started again with a role.
// A shot whose disk does not answer does not keep the program alive: the window is ended by a
// signal while its shot is held, by a store that never returns or by a pictures folder on a
// frozen disk. And where no file can be made without a name (network file systems; here, a
// process that sees no /proc), a named temporary takes its place, as careful of planted links.
// Either way a shot gets the mode of any file the user saves, 0666 less the umask.
#include "capture/capture_thread.h"
#include "support/fake_source.h"
#include "ui/glass_slider.h"
#include "window/main_window.h"
#include "window/quit_signals.h"
#include "window/screenshot_file.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *const ROLE_STUCK = "--stuck";
const char *const ROLE_WITHOUT_PROC = "--without-proc";
const QString SHOT = QStringLiteral("capture_20261220_093005.png");
constexpr int NO_NAMESPACE = 77; // the role's exit code when it could not hide /proc

// How long the process may take to end after the signal before it counts as held: far above the
// close's 2 s for a shot, far below a wait that lasts as long as the disk is frozen.
constexpr int END_BOUND_MS = 8000;

// The scriptable source at about a device's pace, as the window's process tests use it.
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

void touch(const QString &path)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write("1");
}

// Role: the window as the program builds it, its pictures under HOME. It holds a lock on
// `dir`/lock as the single-instance lock is held. Once frames show (and, with "disk", once
// `dir`/frozen exists) it makes a change for the close to save, takes a shot, and writes
// `dir`/ready: with "held" once its store, which never returns, is entered; with "disk" 0.3 s
// after the shot, as a user's F12 then logout.
int stuck(int argc, char **argv)
{
    QuitSignals::hold_back();
    QApplication app(argc, argv);
    QuitSignals quit;
    const QString dir = QString::fromLocal8Bit(argv[2]);
    const bool disk = argc > 3 && std::strcmp(argv[3], "disk") == 0;
    const int lock = ::open(QFile::encodeName(QDir(dir).filePath(QStringLiteral("lock"))),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0)
        return 2;

    auto ctl = std::make_shared<SourceControl>();
    auto entered = std::make_shared<std::atomic<bool>>(false);
    MainWindowDeps d;
    d.sources = [ctl](const CaptureConfig &) -> std::unique_ptr<FrameSource> {
        return std::make_unique<PacedSource>(ctl);
    };
    d.video_devices = DeviceList {};
    d.audio_devices = AudioDeviceLists {};
    d.settings_file = QDir(dir).filePath(QStringLiteral("Orlavo.ini"));
    if (!disk) {
        d.shot_store = [entered](const QString &, const QString &, const QByteArray &,
                                 ShotProblem *, QString *) -> std::optional<QString> {
            entered->store(true);
            for (;;)
                std::this_thread::sleep_for(std::chrono::hours(1));
        };
    }
    MainWindow window(d);
    QObject::connect(&quit, &QuitSignals::requested, &window, &QWidget::close);
    window.show();
    QTimer poll;
    bool shot = false;
    QObject::connect(&poll, &QTimer::timeout, &window, [&] {
        if (!shot) {
            if (window.display_fps() <= 0.0 && ctl->reads < 10)
                return;
            if (disk && !QFile::exists(QDir(dir).filePath(QStringLiteral("frozen"))))
                return;
            window.sl_vol->setValue(37);
            window.screenshot();
            shot = true;
            if (disk) {
                poll.stop();
                QTimer::singleShot(300, &window,
                                   [dir] { touch(QDir(dir).filePath(QStringLiteral("ready"))); });
            }
            return;
        }
        if (entered->load()) {
            poll.stop();
            touch(QDir(dir).filePath(QStringLiteral("ready")));
        }
    });
    poll.start(10);
    const int code = app.exec();
    // As the program's main: a thread let go inside a call that never returned is not torn
    // down around.
    if (CaptureThread::abandoned_count() > 0 || AudioWorker::stuck_threads() > 0
        || ScreenshotWriter::abandoned_count() > 0)
        std::_Exit(code);
    return code;
}

// Role, as root: hides /proc in a mount namespace of its own, where a file without a name cannot
// be given one, then writes `count` shots (three unless given, after the folder, with the umask
// in octal) named SHOT into `folder` and prints the names used.
int without_proc(int argc, char **argv)
{
    // Before any thread: a threaded process cannot take a mount namespace of its own.
    if (::unshare(CLONE_NEWNS) != 0
        || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
        return NO_NAMESPACE;
    QCoreApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const int count = argc > 3 ? std::atoi(argv[3]) : 3;
    if (argc > 4)
        ::umask(mode_t(std::strtol(argv[4], nullptr, 8)));
    for (int i = 1; i <= count; ++i) {
        ShotProblem why = ShotProblem::None;
        const std::optional<QString> name
            = write_new_file(folder, SHOT, "shot " + QByteArray::number(i), &why);
        std::printf("%s %d\n", name ? qPrintable(*name) : "-", int(why));
    }
    // Gone at once: the leak checker's look at the end reads /proc, which is hidden here.
    std::fflush(stdout);
    std::_Exit(0);
}

// Every entry under `top`, links not followed: its kind, and a link's target or a file's bytes.
void list_tree(const std::filesystem::path &top, const std::filesystem::path &dir,
               std::map<std::string, std::string> &out)
{
    namespace fs = std::filesystem;
    for (const fs::directory_entry &e : fs::directory_iterator(dir)) {
        const fs::file_status st = fs::symlink_status(e.path());
        std::string what = "other";
        if (fs::is_symlink(st)) {
            what = "link to " + fs::read_symlink(e.path()).string();
        } else if (fs::is_regular_file(st)) {
            std::ifstream in(e.path(), std::ios::binary);
            what = "file " + std::string(std::istreambuf_iterator<char>(in), {});
        } else if (fs::is_directory(st)) {
            what = "folder";
            list_tree(top, e.path(), out);
        }
        out[e.path().lexically_relative(top).string()] = what;
    }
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

int run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(program, args);
    if (!p.waitForFinished(30000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
}

// A small ext4 disk image mounted at `at` for the time of a test, which can be frozen as
// fsfreeze does. Needs root and a loop device; ready() says whether it could be made. Thawed
// and unmounted when it goes, whatever the test did: anything touching a frozen folder would
// wait until then.
struct FreezableDisk
{
    QString image;
    QString at;
    bool mounted = false;
    bool frozen = false;

    FreezableDisk(const QString &image_path, const QString &mount_point)
        : image(image_path), at(mount_point)
    {
        if (::geteuid() != 0)
            return;
        QFile img(image);
        if (!img.open(QIODevice::WriteOnly) || !img.resize(32 << 20))
            return;
        img.close();
        if (run(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), image})
            != 0)
            return;
        if (!QDir().mkpath(at))
            return;
        mounted = run(QStringLiteral("mount"),
                      {QStringLiteral("-o"), QStringLiteral("loop"), image, at})
            == 0;
    }
    ~FreezableDisk()
    {
        thaw();
        if (mounted)
            run(QStringLiteral("umount"), {at});
    }
    bool ready() const { return mounted; }
    bool freeze()
    {
        frozen = run(QStringLiteral("fsfreeze"), {QStringLiteral("-f"), at}) == 0;
        return frozen;
    }
    void thaw()
    {
        if (frozen && run(QStringLiteral("fsfreeze"), {QStringLiteral("-u"), at}) == 0)
            frozen = false;
    }
};

// Whether the lock the role held on `dir`/lock can be taken now.
bool lock_is_free(const QString &dir)
{
    const int fd
        = ::open(QFile::encodeName(QDir(dir).filePath(QStringLiteral("lock"))), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

} // namespace

class TestWindowShotProcess : public QObject
{
    Q_OBJECT

private slots:
    void a_held_shot_does_not_hold_the_end();
    void a_frozen_disk_does_not_hold_the_end();
    void a_named_temporary_stands_in_where_none_can_be_unnamed();
    void a_shot_has_the_mode_of_any_saved_file_data();
    void a_shot_has_the_mode_of_any_saved_file();

private:
    // Starts the role on `home` with `how`, ends it with SIGTERM once ready, and returns how
    // long the process took to end, or -1 when it had not within END_BOUND_MS.
    qint64 end_when_ready(QProcess &p, const QString &home, const QString &how);
};

qint64 TestWindowShotProcess::end_when_ready(QProcess &p, const QString &home, const QString &how)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(home).filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("JACK_NO_START_SERVER"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QCoreApplication::applicationFilePath(), {ROLE_STUCK, home, how});
    if (!p.waitForStarted())
        return -2;
    if (!wait_for_file(QDir(home).filePath(QStringLiteral("ready")), 20000))
        return -3;
    QElapsedTimer took;
    took.start();
    ::kill(pid_t(p.processId()), SIGTERM);
    if (!p.waitForFinished(END_BOUND_MS))
        return -1;
    qInfo("ended %lld ms after the signal", took.elapsed());
    return took.elapsed();
}

void TestWindowShotProcess::a_held_shot_does_not_hold_the_end()
{
    QTemporaryDir home;
    QProcess p;
    const qint64 took = end_when_ready(p, home.path(), QStringLiteral("held"));
    QVERIFY2(took != -2 && took != -3, "the role never got ready");
    if (took == -1) {
        p.kill();
        p.waitForFinished();
    }
    QVERIFY2(took >= 0, "still running, its shot held");
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    // The close went as usual: the change made before the shot is saved.
    const QSettings s(QDir(home.path()).filePath(QStringLiteral("Orlavo.ini")),
                      QSettings::IniFormat);
    QCOMPARE(s.value(QStringLiteral("volume")).toString(), QStringLiteral("37"));
}

void TestWindowShotProcess::a_frozen_disk_does_not_hold_the_end()
{
    QTemporaryDir home;
    const QString pictures = QDir(home.path()).filePath(QStringLiteral("Pictures"));
    const QString folder = QDir(pictures).filePath(QStringLiteral("Orlavo"));
    FreezableDisk disk(QDir(home.path()).filePath(QStringLiteral("disk.img")), pictures);
    if (!disk.ready())
        QSKIP("needs root, a loop device and mkfs.ext4 to freeze a disk");
    QVERIFY(QDir().mkpath(folder));

    // Frozen before the shot, as the user froze it; nothing of the window's start reads there.
    QVERIFY(disk.freeze());
    touch(QDir(home.path()).filePath(QStringLiteral("frozen")));
    QProcess p;
    const qint64 took = end_when_ready(p, home.path(), QStringLiteral("disk"));
    QVERIFY2(took != -2 && took != -3, "the role never got ready");
    // Still frozen: what the process held is free as soon as it is gone.
    const bool lock_free = took >= 0 && lock_is_free(home.path());
    disk.thaw();
    if (took == -1) {
        QElapsedTimer late;
        late.start();
        const bool ended = p.waitForFinished(30000);
        qInfo("ended %lld ms after the thaw", ended ? late.elapsed() : -1);
        if (!ended) {
            p.kill();
            p.waitForFinished();
        }
    }
    QVERIFY2(took >= 0, "still running while its disk is frozen");
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    QVERIFY2(lock_free, "a descriptor of the process outlived it");
    // The shot is lost, and nothing of it shows once the disk is back, not even later.
    QTest::qWait(500);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                    | QDir::NoDotAndDotDot),
             QStringList());
}

void TestWindowShotProcess::a_named_temporary_stands_in_where_none_can_be_unnamed()
{
    if (::geteuid() != 0)
        QSKIP("needs root to hide /proc");
    QTemporaryDir root;
    const QDir top(root.path());
    QVERIFY(top.mkpath(QStringLiteral("pictures")));
    QVERIFY(top.mkpath(QStringLiteral("outside")));
    const QString pictures = top.filePath(QStringLiteral("pictures"));
    // A dangling link at the first name, to a file that does not exist outside.
    QCOMPARE(::symlink(QFile::encodeName(top.filePath(QStringLiteral("outside/absent.png"))),
                       QFile::encodeName(QDir(pictures).filePath(SHOT))),
             0);
    std::map<std::string, std::string> expected;
    list_tree(root.path().toStdString(), root.path().toStdString(), expected);

    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {ROLE_WITHOUT_PROC, pictures});
    QVERIFY(p.waitForFinished(30000));
    if (p.exitCode() == NO_NAMESPACE)
        QSKIP("no mount namespace of its own to hide /proc in");
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(QString::fromLocal8Bit(p.readAllStandardOutput()),
             QStringLiteral("capture_20261220_093005_2.png 0\n"
                            "capture_20261220_093005_3.png 0\n"
                            "capture_20261220_093005_4.png 0\n"));

    // The three files, complete, beside the link left as it was; no temporary left, nothing
    // made outside.
    for (int i = 1; i <= 3; ++i)
        expected["pictures/capture_20261220_093005_" + std::to_string(i + 1) + ".png"]
            = "file shot " + std::to_string(i);
    std::map<std::string, std::string> after;
    list_tree(root.path().toStdString(), root.path().toStdString(), after);
    QVERIFY(after == expected);
}

void TestWindowShotProcess::a_shot_has_the_mode_of_any_saved_file_data()
{
    QTest::addColumn<bool>("unnamed");
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("mode");
    // What a file the user saves gets: 0666 less the umask, never a temporary file's 0600.
    for (const bool unnamed : {true, false}) {
        const char *how = unnamed ? "unnamed first" : "named temporary";
        QTest::addRow("%s, umask 022", how) << unnamed << 022 << 0644;
        QTest::addRow("%s, umask 077", how) << unnamed << 077 << 0600;
        QTest::addRow("%s, umask 002", how) << unnamed << 002 << 0664;
        QTest::addRow("%s, umask 0", how) << unnamed << 0 << 0666;
    }
}

void TestWindowShotProcess::a_shot_has_the_mode_of_any_saved_file()
{
    QFETCH(bool, unnamed);
    QFETCH(int, mask);
    QFETCH(int, mode);
    QTemporaryDir root;
    const QString pictures = QDir(root.path()).filePath(QStringLiteral("pictures"));
    if (unnamed) {
        const mode_t before = ::umask(mode_t(mask));
        const std::optional<QString> name = write_new_file(pictures, SHOT, "shot");
        ::umask(before);
        QCOMPARE(name, std::optional<QString>(SHOT));
    } else {
        if (::geteuid() != 0)
            QSKIP("needs root to hide /proc");
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QCoreApplication::applicationFilePath(),
                {ROLE_WITHOUT_PROC, pictures, QStringLiteral("1"), QString::number(mask, 8)});
        QVERIFY(p.waitForFinished(30000));
        if (p.exitCode() == NO_NAMESPACE)
            QSKIP("no mount namespace of its own to hide /proc in");
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(QString::fromLocal8Bit(p.readAllStandardOutput()), SHOT + QStringLiteral(" 0\n"));
    }
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(QDir(pictures).filePath(SHOT)).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 07777), mode);
}

int main(int argc, char **argv)
{
    if (argc > 2 && std::strcmp(argv[1], ROLE_WITHOUT_PROC) == 0)
        return without_proc(argc, argv);
    if (argc > 2 && std::strcmp(argv[1], ROLE_STUCK) == 0)
        return stuck(argc, argv);
    QApplication app(argc, argv);
    TestWindowShotProcess t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "test_window_shot_process.moc"
