// The window under faults of its surroundings: a capture read blocked for 10 s when it closes,
// the program's images missing, screenshots into a folder that cannot be written. The first two
// run as processes of their own: this executable, started again with a role as its first
// argument, builds the window and leaves the way the program's main does.
#include "capture/capture_thread.h"
#include "common/asset_path.h"
#include "support/window_rig.h"
#include "ui/app_font.h"
#include "ui/glass_paint.h"
#include "ui/no_signal_screen.h"
#include "ui/toast.h"
#include "video/video_view.h"
#include "window/main_window.h"
#include "window/screenshot_file.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

Q_DECLARE_METATYPE(ShotProblem)

namespace {

const char *const ROLE_BLOCKED_CLOSE = "--blocked-close";
const char *const ROLE_NO_ASSETS = "--no-assets";
const QString SHOT = QStringLiteral("capture_20261220_093005.png");

// Delivers frames; when told to block, its fifth read and later ones wait 10 s, as a stuck
// driver would.
class StuckSource : public FrameSource
{
public:
    StuckSource(std::atomic<bool> *block, std::atomic<bool> *blocked)
        : _block(block), _blocked(blocked)
    { }
    bool read(CardFrame &out) override
    {
        if (*_block && ++_reads >= 5) {
            *_blocked = true;
            std::this_thread::sleep_for(std::chrono::seconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        out = Frame(48, 64, CV_8UC3, cv::Scalar(30, 60, 90));
        return true;
    }

private:
    std::atomic<bool> *_block;
    std::atomic<bool> *_blocked;
    int _reads = 0;
};

// Milliseconds of the system's monotonic clock, which every process reads alike.
qint64 monotonic_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The process set-up of the program's main.
void set_up_like_main()
{
    QApplication::setApplicationName(QStringLiteral("Orlavo"));
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setFont(app_font());
    QApplication::setWindowIcon(QIcon(asset_path(QStringLiteral("icon.ico"))));
}

MainWindowDeps helper_deps(const QString &dir, std::atomic<bool> *block, std::atomic<bool> *blocked)
{
    MainWindowDeps d;
    d.sources = [block, blocked](const CaptureConfig &) -> std::unique_ptr<FrameSource> {
        return std::make_unique<StuckSource>(block, blocked);
    };
    d.video_devices = DeviceList {};
    d.audio_devices = AudioDeviceLists {};
    d.settings_file = QDir(dir).filePath(QStringLiteral("Orlavo.ini"));
    d.local_now = [] { return QDateTime(QDate(2026, 12, 20), QTime(9, 30, 5)); };
    return d;
}

// Role: show the window, wait for the read to block, close, and leave as main does. Writes the
// monotonic time of the close into `dir`/closed, for the test to time the exit from it.
int blocked_close(int argc, char **argv)
{
    QApplication app(argc, argv);
    set_up_like_main();
    const QString dir = QString::fromLocal8Bit(argv[2]);
    std::atomic<bool> block {true}, blocked {false};
    MainWindow window(helper_deps(dir, &block, &blocked));
    window.show();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &window, [&] {
        if (!blocked)
            return;
        poll.stop();
        QFile f(QDir(dir).filePath(QStringLiteral("closed")));
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray::number(monotonic_ms()));
        f.close();
        window.close();
    });
    poll.start(5);
    const int code = app.exec();
    if (CaptureThread::abandoned_count() > 0)
        std::_Exit(code);
    return code;
}

// Role: run without the program's images beside it: the window with its intro, its panel and
// its no-signal screen painted, a screenshot, then a close. Exits 2 when the images are there
// after all (the test's layout is wrong), 3 when something did not carry on.
int no_assets(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (QFile::exists(asset_path(QStringLiteral("icon.png")))
        || QFile::exists(asset_path(QStringLiteral("icon.ico"))))
        return 2;
    set_up_like_main();
    const QString dir = QString::fromLocal8Bit(argv[2]);
    std::atomic<bool> block {false}, blocked {false};
    MainWindow window(helper_deps(dir, &block, &blocked));
    window.show();
    bool ok = logo_pixmap(64.0).isNull();
    QTimer::singleShot(300, &window, [&] {
        window.toggle_panel();
        window.nosignal->show();
        window.grab();
        window.screenshot();
        // Written off the GUI thread: its toast comes once the file is there.
        auto *wait = new QTimer(&window);
        QObject::connect(
            wait, &QTimer::timeout, &window, [&window, &ok, wait, t = QElapsedTimer()]() mutable {
                if (!t.isValid())
                    t.start();
                const bool said = window.toast->text() == QStringLiteral("Capture enregistrée");
                if (!said && t.elapsed() < 5000)
                    return;
                wait->stop();
                ok = ok && said;
                window.close();
            });
        wait->start(10);
    });
    const int code = app.exec();
    if (!ok)
        return 3;
    if (CaptureThread::abandoned_count() > 0)
        std::_Exit(code);
    return code;
}

QProcessEnvironment home_env(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(home).filePath(QStringLiteral(".config")));
    return env;
}

// Every file of `dir` and below, hidden ones too, as paths relative to it.
QStringList files_in(const QString &dir)
{
    QStringList out;
    const QDir d(dir);
    for (const QFileInfo &i :
         d.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (i.isDir())
            for (const QString &f : files_in(i.filePath()))
                out << i.fileName() + QLatin1Char('/') + f;
        else
            out << i.fileName();
    }
    out.sort();
    return out;
}

} // namespace

class TestWindowFaults : public QObject
{
    Q_OBJECT

private slots:
    void closing_with_a_read_blocked_exits_at_once();
    void missing_images_leave_the_program_running();
    void screenshot_into_a_folder_that_cannot_be_written_data();
    void screenshot_into_a_folder_that_cannot_be_written();
};

void TestWindowFaults::closing_with_a_read_blocked_exits_at_once()
{
    QTemporaryDir home;
    QProcess p;
    p.setProcessEnvironment(home_env(home.path()));
    p.start(QCoreApplication::applicationFilePath(), {ROLE_BLOCKED_CLOSE, home.path()});
    QVERIFY(p.waitForStarted());
    // Far longer than the 3 s the close may take, far shorter than the 10 s read.
    QVERIFY2(p.waitForFinished(8000), "still running");
    const qint64 exited = monotonic_ms();
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);

    QFile f(home.filePath(QStringLiteral("closed")));
    QVERIFY2(f.open(QIODevice::ReadOnly), "the read never blocked");
    const qint64 took_ms = exited - f.readAll().toLongLong();
    QVERIFY2(took_ms < 3500, qPrintable(QString::number(took_ms)));
    // The close saved the settings before leaving.
    QVERIFY(QFile::exists(home.filePath(QStringLiteral("Orlavo.ini"))));
}

void TestWindowFaults::missing_images_leave_the_program_running()
{
    // A copy of this program in a folder of its own: no "assets" beside it, no share/orlavo
    // above it.
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("bin")));
    const QString copy = root.filePath(QStringLiteral("bin/orlavo"));
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    QTemporaryDir home;
    QProcess p;
    p.setProcessEnvironment(home_env(home.path()));
    p.start(copy, {ROLE_NO_ASSETS, home.path()});
    QVERIFY(p.waitForStarted());
    QVERIFY2(p.waitForFinished(20000), "still running");
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(QFile::exists(home.filePath(QStringLiteral("Pictures/Orlavo/") + SHOT)));
}

void TestWindowFaults::screenshot_into_a_folder_that_cannot_be_written_data()
{
    // What stands in the way, under the home: a file where a folder belongs, a link to a drive
    // that is not there, or every name the screenshot could take already taken (permissions do
    // not stop root; the read-only folder has its own test). The toast tells why.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("link");
    QTest::addColumn<int>("taken");
    QTest::addColumn<ShotProblem>("problem");
    QTest::addColumn<QString>("place"); // the folder the toast names, under the home
    QTest::newRow("the pictures folder is a file")
        << QStringLiteral("Pictures") << QString() << 0 << ShotProblem::FileInTheWay
        << QStringLiteral("Pictures");
    QTest::newRow("its Orlavo folder is a file")
        << QStringLiteral("Pictures/Orlavo") << QString() << 0 << ShotProblem::FileInTheWay
        << QStringLiteral("Pictures/Orlavo");
    QTest::newRow("the pictures folder leads nowhere")
        << QString() << QStringLiteral("Pictures") << 0 << ShotProblem::FolderMissing
        << QStringLiteral("Pictures");
    QTest::newRow("every name is taken") << QString() << QString() << 1000 << ShotProblem::Other
                                         << QStringLiteral("Pictures/Orlavo");
}

void TestWindowFaults::screenshot_into_a_folder_that_cannot_be_written()
{
    QFETCH(QString, file);
    QFETCH(QString, link);
    QFETCH(int, taken);
    QFETCH(ShotProblem, problem);
    QFETCH(QString, place);
    WindowRig rig;
    const QDir home(rig.home.path());
    if (!file.isEmpty()) {
        QVERIFY(home.mkpath(QFileInfo(home.filePath(file)).path()));
        QFile f(home.filePath(file));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a folder");
    }
    if (!link.isEmpty())
        QVERIFY(
            QFile::link(home.filePath(QStringLiteral("unplugged/Images")), home.filePath(link)));
    if (taken > 0) {
        QVERIFY(home.mkpath(rig.pictures()));
        const QDir pics(rig.pictures());
        for (int n = 1; n <= taken; ++n) {
            QFile f(pics.filePath(
                n == 1 ? SHOT : QStringLiteral("capture_20261220_093005_%1.png").arg(n)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
    }
    MainWindow &w = rig.open();
    rig.show_frame();
    // The pictures side of the home only: the settings file may be written meanwhile.
    const auto pictures_side
        = [&] { return files_in(home.path()).filter(QRegularExpression("^Pictures")); };
    const QStringList before = pictures_side();
    const QString status = w.status_label->text();

    w.screenshot();
    QVERIFY(rig.settle_screenshots());
    QCOMPARE(pictures_side(), before); // nothing written, nothing half-written left
    // Said in the toast, with the reason and where it lies; the status line's flash is for
    // pictures saved.
    QCOMPARE(w.toast->text(), shot_failure_text(problem, home.filePath(place)));
    QCOMPARE(w.status_label->text(), status);

    // The program carries on: frames still reach the screen, and once the way is clear the
    // next screenshot is written.
    rig.ctl->set_marker(77);
    rig.show_frame();
    QCOMPARE(w.view->source_frame().bgr().at<cv::Vec3b>(0, 0)[0], uchar(77));
    if (!file.isEmpty())
        QVERIFY(QFile::remove(home.filePath(file)));
    else if (!link.isEmpty())
        QVERIFY(home.mkpath(QStringLiteral("unplugged/Images")));
    else
        QVERIFY(QFile::remove(QDir(rig.pictures()).filePath(SHOT)));
    w.screenshot();
    QVERIFY(rig.settle_screenshots());
    QVERIFY(QFile::exists(QDir(rig.pictures()).filePath(SHOT)));
    QCOMPARE(w.toast->text(), QStringLiteral("Capture enregistrée"));
}

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], ROLE_BLOCKED_CLOSE) == 0)
        return blocked_close(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], ROLE_NO_ASSETS) == 0)
        return no_assets(argc, argv);
    QApplication app(argc, argv);
    TestWindowFaults t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "test_window_faults.moc"
