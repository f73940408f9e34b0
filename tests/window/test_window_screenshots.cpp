// Screenshots are encoded and written away from the GUI thread, and a held key takes one.
#include "capture/yuv_decode.h"
#include "support/window_rig.h"
#include "ui/toast.h"
#include "video/video_view.h"
#include "window/screenshot_file.h"
#include "window/screenshot_writer.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QThread>

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

Q_GUI_EXPORT void qt_handleKeyEvent(QWindow *w, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString &text, bool autorep, ushort count);

namespace {

const QString SHOT = QStringLiteral("capture_20261220_093005.png");

// A store that holds every write until it is let go, and notes the thread it ran on.
struct Gate
{
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    int entered = 0;
    int done = 0;
    QThread *thread = nullptr;

    ShotStore store()
    {
        return [this](const QString &folder, const QString &name, const QByteArray &bytes,
                      ShotProblem *why, QString *) {
            std::unique_lock lock(m);
            ++entered;
            thread = QThread::currentThread();
            cv.notify_all();
            cv.wait(lock, [this] { return open; });
            const std::optional<QString> written = write_new_file(folder, name, bytes, why);
            ++done;
            return written;
        };
    }
    int done_count()
    {
        const std::lock_guard lock(m);
        return done;
    }
    bool wait_entered(int n)
    {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return entered >= n; });
    }
    void let_go()
    {
        const std::lock_guard lock(m);
        open = true;
        cv.notify_all();
    }
};

// A store that does not return until let go, as one inside a disk that does not answer. Shared
// with the store it gives, so that a writer that gave up on it can still leave it once let go.
struct Hold
{
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    int entered = 0;
    int returned = 0;

    static ShotStore store(const std::shared_ptr<Hold> &hold)
    {
        return [hold](const QString &, const QString &, const QByteArray &, ShotProblem *why,
                      QString *) {
            std::unique_lock lock(hold->m);
            ++hold->entered;
            hold->cv.notify_all();
            hold->cv.wait(lock, [&] { return hold->open; });
            ++hold->returned;
            *why = ShotProblem::Other;
            return std::optional<QString>();
        };
    }
    bool wait_entered()
    {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return entered > 0; });
    }
    // Let go at the latest after `ms`, so that a wait for it with no bound ends and fails.
    std::thread let_go_after(int ms)
    {
        return std::thread([this, ms] {
            std::unique_lock lock(m);
            cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return open; });
            open = true;
            cv.notify_all();
        });
    }
    void let_go()
    {
        const std::lock_guard lock(m);
        open = true;
        cv.notify_all();
    }
    int returned_count()
    {
        const std::lock_guard lock(m);
        return returned;
    }
    int entered_count()
    {
        const std::lock_guard lock(m);
        return entered;
    }
};

// Every entry under `top`, links not followed: its kind, and a link's target or a file's bytes.
void list_tree(const std::filesystem::path &top, const std::filesystem::path &dir,
               std::map<std::string, std::string> &out)
{
    namespace fs = std::filesystem;
    for (const fs::directory_entry &e : fs::directory_iterator(dir)) {
        const fs::file_status st = fs::symlink_status(e.path());
        std::string what;
        if (fs::is_symlink(st)) {
            what = "link to " + fs::read_symlink(e.path()).string();
        } else if (fs::is_regular_file(st)) {
            std::ifstream in(e.path(), std::ios::binary);
            what = "file " + std::string(std::istreambuf_iterator<char>(in), {});
        } else if (fs::is_directory(st)) {
            what = "folder";
            list_tree(top, e.path(), out);
        } else if (fs::is_fifo(st)) {
            what = "fifo";
        } else {
            what = "other";
        }
        out[e.path().lexically_relative(top).string()] = what;
    }
}

std::map<std::string, std::string> tree(const QString &root)
{
    std::map<std::string, std::string> out;
    list_tree(root.toStdString(), root.toStdString(), out);
    return out;
}

void key(QWindow *window, QEvent::Type type, bool repeat)
{
    qt_handleKeyEvent(window, type, Qt::Key_F12, Qt::NoModifier, QString(), repeat, 1);
    QCoreApplication::processEvents();
}

} // namespace

class TestWindowScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void the_picture_goes_on_while_a_shot_is_written();
    void the_writer_shares_the_frame();
    void a_card_frame_is_shot_in_its_own_colours();
    void a_held_key_takes_one_shot_per_press();
    void closing_waits_for_the_shot_being_written();
    void closing_gives_up_on_a_shot_its_disk_holds();
    void a_writer_that_gave_up_tells_nothing_and_takes_nothing();
    void a_name_taken_in_any_form_is_skipped_data();
    void a_name_taken_in_any_form_is_skipped();
};

void TestWindowScreenshots::the_picture_goes_on_while_a_shot_is_written()
{
    WindowRig r;
    Gate gate;
    MainWindowDeps d = r.deps();
    d.shot_store = gate.store();
    MainWindow &w = r.open(std::move(d));
    r.ctl->set_marker(40);
    r.show_frame();
    const QString status = w.status_label->text();

    w.screenshot();
    QVERIFY(gate.wait_entered(1));
    QVERIFY(gate.thread != QThread::currentThread());
    // Held in the store: the GUI thread shows the next frames meanwhile, and says nothing yet.
    r.ctl->set_marker(77);
    r.show_frame();
    QCOMPARE(w.view->source_frame().bgr().at<cv::Vec3b>(0, 0)[0], uchar(77));
    QCOMPARE(w.status_label->text(), status);
    QVERIFY(w.toast->text().isEmpty());
    QVERIFY(!QFile::exists(QDir(r.pictures()).filePath(SHOT)));

    gate.let_go();
    QVERIFY(r.settle_screenshots());
    // Once written: the flash and the toast, and the picture of the press, not a later one.
    QCOMPARE(w.status_label->text(), QStringLiteral("Capture enregistrée\u00A0: ") + SHOT);
    QCOMPARE(w.toast->text(), QStringLiteral("Capture enregistrée"));
    QCOMPARE(QImage(QDir(r.pictures()).filePath(SHOT)).pixelColor(0, 0), QColor(40, 40, 40));
}

void TestWindowScreenshots::the_writer_shares_the_frame()
{
    QTemporaryDir dir;
    Gate gate;
    ScreenshotWriter writer(gate.store());
    std::vector<ShotOutcome> outcomes;
    connect(&writer, &ScreenshotWriter::written, this,
            [&](const ShotOutcome &o) { outcomes.push_back(o); });
    const Frame frame(120, 160, CV_8UC3, cv::Scalar(1, 2, 3));

    writer.take(frame, dir.path(), SHOT);
    QVERIFY(gate.wait_entered(1));
    // The writer holds the very buffer, not a copy of it.
    QCOMPARE(frame.u->refcount, 2);
    gate.let_go();
    QVERIFY(writer.wait(10000));
    QCOMPARE(frame.u->refcount, 1);
    QVERIFY(outcomes.empty()); // delivered through the event loop, not from the writer's thread
    QTRY_COMPARE(outcomes.size(), size_t(1));
    QCOMPARE(outcomes[0].name, SHOT);
    QCOMPARE(outcomes[0].problem, ShotProblem::None);
    QCOMPARE(QImage(QDir(dir.path()).filePath(SHOT)).pixelColor(0, 0), QColor(3, 2, 1));
}

// A card's YUYV frame is decoded by the writer with the frame's own matrix and range, as the
// screen shows it: a limited-range picture's white is white, not the grey of its samples.
void TestWindowScreenshots::a_card_frame_is_shot_in_its_own_colours()
{
    QTemporaryDir dir;
    ScreenshotWriter writer;
    CardFrame card
        = allocate_card_frame(PixelFormat::Yuyv, 64, 8, {YuvMatrix::Bt709, YuvRange::Limited});
    // Each pair Y0 Cb Y1 Cr: white on the left half, a saturated red on the right.
    for (int y = 0; y < 8; ++y) {
        auto *row = const_cast<uint8_t *>(card.plane[0]) + size_t(y) * card.stride[0];
        for (int i = 0; i < 32; ++i) {
            const bool white = i < 16;
            const uint8_t px[4] = {uint8_t(white ? 235 : 63), uint8_t(white ? 128 : 102),
                                   uint8_t(white ? 235 : 63), uint8_t(white ? 128 : 240)};
            std::memcpy(row + 4 * i, px, 4);
        }
    }
    writer.take(card, dir.path(), SHOT);
    QVERIFY(writer.wait(10000));
    const QImage shot
        = QImage(QDir(dir.path()).filePath(SHOT)).convertToFormat(QImage::Format_RGB888);
    QCOMPARE(shot.size(), QSize(64, 8));
    const Frame want = decode_frame(card);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 64; ++x) {
            const cv::Vec3b bgr = want.at<cv::Vec3b>(y, x);
            QCOMPARE(shot.pixelColor(x, y), QColor(bgr[2], bgr[1], bgr[0]));
        }
    QCOMPARE(shot.pixelColor(0, 0), QColor(255, 255, 255));
    QVERIFY(shot.pixelColor(63, 0).red() > 230 && shot.pixelColor(63, 0).green() < 20);
}

void TestWindowScreenshots::a_held_key_takes_one_shot_per_press()
{
    WindowRig r;
    auto calls = std::make_shared<std::atomic<int>>(0);
    MainWindowDeps d = r.deps();
    d.shot_store = [calls](const QString &folder, const QString &name, const QByteArray &bytes,
                           ShotProblem *why, QString *) {
        ++*calls;
        return write_new_file(folder, name, bytes, why);
    };
    MainWindow &w = r.open(std::move(d));
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    r.show_frame();

    // A held key: one press, then the keyboard's repeats as release and press pairs.
    key(w.windowHandle(), QEvent::KeyPress, false);
    for (int i = 0; i < 20; ++i) {
        key(w.windowHandle(), QEvent::KeyRelease, true);
        key(w.windowHandle(), QEvent::KeyPress, true);
    }
    key(w.windowHandle(), QEvent::KeyRelease, false);
    QVERIFY(r.settle_screenshots());
    QCOMPARE(calls->load(), 1);

    // The next press is a shot of its own.
    key(w.windowHandle(), QEvent::KeyPress, false);
    key(w.windowHandle(), QEvent::KeyRelease, false);
    QVERIFY(r.settle_screenshots());
    QCOMPARE(calls->load(), 2);
    QCOMPARE(QDir(r.pictures()).entryList(QDir::Files | QDir::Hidden),
             QStringList({SHOT, QStringLiteral("capture_20261220_093005_2.png")}));
}

void TestWindowScreenshots::closing_waits_for_the_shot_being_written()
{
    WindowRig r;
    Gate gate;
    MainWindowDeps d = r.deps();
    d.shot_store = gate.store();
    MainWindow &w = r.open(std::move(d));
    w.show();
    r.show_frame();
    w.screenshot();
    QVERIFY(gate.wait_entered(1));

    // Let go a moment after the close began: the close waits for it.
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        gate.let_go();
    });
    w.close();
    const int written_at_close = gate.done_count();
    later.join();
    QCOMPARE(written_at_close, 1);
    QVERIFY(QFile::exists(QDir(r.pictures()).filePath(SHOT)));
    r.w.reset(); // and the window goes without a crash, its outcome undelivered
}

void TestWindowScreenshots::closing_gives_up_on_a_shot_its_disk_holds()
{
    WindowRig r;
    const auto hold = std::make_shared<Hold>();
    MainWindowDeps d = r.deps();
    d.shot_store = Hold::store(hold);
    MainWindow &w = r.open(std::move(d));
    w.show();
    r.show_frame();
    const int abandoned = ScreenshotWriter::abandoned_count();
    w.screenshot();
    QVERIFY(hold->wait_entered());

    // Let go only long after the close's own bound: a wait without one ends then, and fails.
    std::thread watchdog = hold->let_go_after(15000);
    QElapsedTimer took;
    took.start();
    w.close();
    const bool held_at_close = hold->returned_count() == 0;
    r.w.reset();
    const bool held_when_gone = hold->returned_count() == 0;
    const qint64 took_ms = took.elapsed();
    hold->let_go();
    watchdog.join();
    QVERIFY2(held_at_close, qPrintable(QString::number(took_ms)));
    QVERIFY2(held_when_gone, qPrintable(QString::number(took_ms)));
    // The close did wait its 2 s for the shot first.
    QVERIFY2(took_ms >= MainWindow::SHOT_CLOSE_WAIT_MS - 100, qPrintable(QString::number(took_ms)));
    // Counted, so that main leaves without tearing down around the thread.
    QCOMPARE(ScreenshotWriter::abandoned_count(), abandoned + 1);
    // Let go, the thread ends and lets the store go: the count is all that stays.
    QTRY_COMPARE(hold.use_count(), 1L);
    QVERIFY(QDir(r.pictures()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

void TestWindowScreenshots::a_writer_that_gave_up_tells_nothing_and_takes_nothing()
{
    QTemporaryDir dir;
    const auto hold = std::make_shared<Hold>();
    std::vector<ShotOutcome> outcomes;
    const Frame frame(8, 8, CV_8UC3, cv::Scalar(1, 2, 3));
    {
        ScreenshotWriter writer(Hold::store(hold));
        connect(&writer, &ScreenshotWriter::written, this,
                [&](const ShotOutcome &o) { outcomes.push_back(o); });
        writer.take(frame, dir.path(), SHOT);
        writer.take(frame, dir.path(), SHOT); // queued behind the held one
        QVERIFY(hold->wait_entered());
        QVERIFY(!writer.finish(50));
        writer.take(frame, dir.path(), SHOT); // after giving up: dropped
        QCOMPARE(frame.u->refcount, 2); // only the held shot keeps the frame
        // Destroyed at once: it waited for the store once, and will not again.
        std::thread watchdog = hold->let_go_after(15000);
        QElapsedTimer took;
        took.start();
        QVERIFY(!writer.finish(ScreenshotWriter::DESTROY_WAIT_MS));
        QVERIFY2(hold->returned_count() == 0, qPrintable(QString::number(took.elapsed())));
        hold->let_go();
        watchdog.join();
        // The held store returns meanwhile; its outcome is not told, though the writer is here.
        QVERIFY(writer.wait(10000));
        QCoreApplication::processEvents();
    }
    // The thread ends, and lets the store go, without starting on the shot queued behind.
    QTRY_COMPARE(hold.use_count(), 1L);
    QCOMPARE(hold->entered_count(), 1);
    QCOMPARE(frame.u->refcount, 1);
    QVERIFY(outcomes.empty());
}

void TestWindowScreenshots::a_name_taken_in_any_form_is_skipped_data()
{
    QTest::addColumn<QString>("kind"); // what stands at each taken name
    QTest::addColumn<int>("taken"); // how many names from the first one are taken
    QTest::addColumn<QString>("expected");
    const QString second = QStringLiteral("capture_20261220_093005_2.png");
    QTest::newRow("dangling link") << QStringLiteral("dangling") << 1 << second;
    QTest::newRow("dangling relative link") << QStringLiteral("relative") << 1 << second;
    QTest::newRow("link to a file outside") << QStringLiteral("file link") << 1 << second;
    QTest::newRow("link to a folder outside") << QStringLiteral("folder link") << 1 << second;
    QTest::newRow("link to itself") << QStringLiteral("loop") << 1 << second;
    QTest::newRow("earlier picture") << QStringLiteral("file") << 1 << second;
    QTest::newRow("folder") << QStringLiteral("folder") << 1 << second;
    QTest::newRow("fifo") << QStringLiteral("fifo") << 1 << second;
    QTest::newRow("dangling links at two names")
        << QStringLiteral("dangling") << 2 << QStringLiteral("capture_20261220_093005_3.png");
}

void TestWindowScreenshots::a_name_taken_in_any_form_is_skipped()
{
    QFETCH(QString, kind);
    QFETCH(int, taken);
    QFETCH(QString, expected);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QDir top(root.path());
    QVERIFY(top.mkpath(QStringLiteral("pictures")));
    QVERIFY(top.mkpath(QStringLiteral("outside/folder")));
    {
        QFile theirs(top.filePath(QStringLiteral("outside/theirs.png")));
        QVERIFY(theirs.open(QIODevice::WriteOnly));
        theirs.write("theirs");
    }
    const QDir pictures(top.filePath(QStringLiteral("pictures")));
    for (int n = 1; n <= taken; ++n) {
        const QString name
            = n == 1 ? SHOT : QStringLiteral("capture_20261220_093005_%1.png").arg(n);
        const QByteArray at = QFile::encodeName(pictures.filePath(name));
        const QByteArray outside = QFile::encodeName(top.filePath(QStringLiteral("outside")));
        int made = -1;
        if (kind == QLatin1String("dangling"))
            made = ::symlink(outside + "/absent_" + QByteArray::number(n) + ".png", at);
        else if (kind == QLatin1String("relative"))
            made = ::symlink("../outside/absent.png", at);
        else if (kind == QLatin1String("file link"))
            made = ::symlink(outside + "/theirs.png", at);
        else if (kind == QLatin1String("folder link"))
            made = ::symlink(outside + "/folder", at);
        else if (kind == QLatin1String("loop"))
            made = ::symlink(QFile::encodeName(name), at);
        else if (kind == QLatin1String("file"))
            made = QFile(pictures.filePath(name)).open(QIODevice::WriteOnly) ? 0 : -1;
        else if (kind == QLatin1String("folder"))
            made = ::mkdir(at, 0755);
        else if (kind == QLatin1String("fifo"))
            made = ::mkfifo(at, 0644);
        QCOMPARE(made, 0);
    }
    const std::map<std::string, std::string> before = tree(root.path());

    ShotProblem why = ShotProblem::None;
    const std::optional<QString> written
        = write_new_file(pictures.path(), SHOT, QByteArray("\x89PNG ours", 9), &why);
    QCOMPARE(why, ShotProblem::None);
    QVERIFY(written.has_value());
    QCOMPARE(*written, expected);

    // One new entry, a file of ours at the free name; nothing else made, changed or followed.
    std::map<std::string, std::string> after = tree(root.path());
    const std::string ours = "pictures/" + expected.toStdString();
    QCOMPARE(QString::fromStdString(after[ours]),
             QString::fromStdString("file " + std::string("\x89PNG ours", 9)));
    after.erase(ours);
    QCOMPARE(after, before);
}

QTEST_MAIN(TestWindowScreenshots)
#include "test_window_screenshots.moc"
