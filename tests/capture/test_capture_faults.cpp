// The capture worker under faults, through its public calls only: openings and reads that throw,
// a source that goes quiet for good, a storm of reconfigurations while frames flow, many starts
// and stops; and which frames a device source must copy before publishing them.
#include "capture/capture_thread.h"
#include "capture/frame_source.h"
#include "support/manual_clock.h"
#include "support/statuses.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTest>

#include <opencv2/core.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// What a source does on each read, chosen by the test for the configuration it was opened for.
using ReadFn = std::function<bool(const CaptureConfig &, Frame &)>;

class ScriptedSource : public FrameSource
{
public:
    ScriptedSource(CaptureConfig c, ReadFn r, std::atomic<int> *reads)
        : _c(std::move(c)), _read(std::move(r)), _reads(reads)
    { }
    bool read(CardFrame &out) override
    {
        ++*_reads;
        Frame f;
        const bool ok = _read(_c, f);
        out = f;
        return ok;
    }

private:
    CaptureConfig _c;
    ReadFn _read;
    std::atomic<int> *_reads;
};

SourceFactory scripted(ReadFn r, std::atomic<int> *reads)
{
    return [r, reads](const CaptureConfig &c) -> std::unique_ptr<FrameSource> {
        return std::make_unique<ScriptedSource>(c, r, reads);
    };
}

// A 4 × 4 frame whose first pixel carries `tag` in its three bytes.
Frame tagged(int tag)
{
    Frame f(4, 4, CV_8UC3, cv::Scalar::all(0));
    f.at<cv::Vec3b>(0, 0)
        = cv::Vec3b(uchar(tag & 0xff), uchar((tag >> 8) & 0xff), uchar((tag >> 16) & 0xff));
    return f;
}
int tag_of(const CardFrame &f)
{
    const cv::Vec3b v = f.bgr().at<cv::Vec3b>(0, 0);
    return v[0] | (v[1] << 8) | (v[2] << 16);
}

bool frame_of_size(const CaptureConfig &, Frame &out)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    out = Frame(48, 64, CV_8UC3, cv::Scalar::all(5));
    return true;
}

// Waits for the worker to read `n` more times, so that "nothing happened" is checked after the
// worker had every chance to do it.
bool let_read(const std::atomic<int> &reads, int n)
{
    const int from = reads.load();
    QElapsedTimer t;
    t.start();
    while (reads.load() < from + n) {
        if (t.elapsed() > 5000)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

class TestCaptureFaults : public QObject
{
    Q_OBJECT

private slots:
    void reads_that_throw_are_reported_and_the_worker_reads_on_data();
    void reads_that_throw_are_reported_and_the_worker_reads_on();
    void a_source_that_goes_quiet_for_good_is_lost_once_data();
    void a_source_that_goes_quiet_for_good_is_lost_once();
    void a_storm_of_reconfigurations_publishes_no_older_frame();
    void many_starts_and_stops_never_abort();
    void frames_that_share_their_buffer_are_copied_data();
    void frames_that_share_their_buffer_are_copied();
    // Last: a fault here may take the whole process down.
    void an_opening_that_throws_leaves_the_worker_alive_data();
    void an_opening_that_throws_leaves_the_worker_alive();
};

void TestCaptureFaults::reads_that_throw_are_reported_and_the_worker_reads_on_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("runtime error") << 0 << QStringLiteral("Erreur : câble débranché");
    QTest::newRow("OpenCV error") << 1 << QString();
    QTest::newRow("out of memory") << 2 << QStringLiteral("Erreur : std::bad_alloc");
    QTest::newRow("not an exception class") << 3 << QString();
}

void TestCaptureFaults::reads_that_throw_are_reported_and_the_worker_reads_on()
{
    QFETCH(int, kind);
    QFETCH(QString, message);
    std::atomic<bool> failing {true};
    std::atomic<int> reads {0};
    const ReadFn read = [&](const CaptureConfig &c, Frame &out) {
        if (!failing)
            return frame_of_size(c, out);
        switch (kind) {
        case 0:
            throw std::runtime_error("câble débranché");
        case 1:
            CV_Error(cv::Error::StsError, "tampon perdu");
        case 2:
            throw std::bad_alloc();
        default:
            throw 42;
        }
    };
    CaptureThread w(nullptr, scripted(read, &reads));
    Statuses st(w);
    w.configure(std::nullopt, 64, 48, 60);
    QElapsedTimer t;
    t.start();
    w.start_capture();
    QTRY_VERIFY_WITH_TIMEOUT(st.starting_with(QStringLiteral("Erreur : ")) >= 2, 5000);
    const qint64 elapsed_ms = t.elapsed();
    failing = false;

    QStringList errors;
    for (const QString &s : st.all())
        if (s.startsWith(QStringLiteral("Erreur : ")))
            errors << s;
    if (!message.isEmpty())
        QCOMPARE(errors.front(), message);
    if (kind == 1)
        QVERIFY(errors.front().contains(QStringLiteral("tampon perdu")));
    // Paced: one report per 0.2 s at most while it lasts (the first comes at once).
    QVERIFY2(errors.size() <= 1 + elapsed_ms / 200 + 1, qPrintable(QString::number(errors.size())));

    // The same source, read again, now delivers: the worker is alive and announces its frames.
    QTRY_VERIFY_WITH_TIMEOUT(w.latest().id > 0, 5000);
    QTRY_COMPARE(st.count(QStringLiteral("Mode démo · 64×48")), 1);
    QCOMPARE(st.count(QStringLiteral("Ouverture de la carte…")), 1);
    w.stop();
    QVERIFY(w.isFinished());
}

void TestCaptureFaults::a_source_that_goes_quiet_for_good_is_lost_once_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("reads fail") << 0;
    QTest::newRow("reads succeed without a frame") << 1;
    QTest::newRow("reads wait, then fail") << 2;
}

void TestCaptureFaults::a_source_that_goes_quiet_for_good_is_lost_once()
{
    QFETCH(int, how);
    ManualClock clock(100.0);
    std::atomic<bool> quiet {false};
    std::atomic<int> reads {0};
    const ReadFn read = [&](const CaptureConfig &c, Frame &out) {
        if (!quiet)
            return frame_of_size(c, out);
        if (how == 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        out = Frame();
        return how == 1;
    };
    CaptureThread w(nullptr, scripted(read, &reads), clock.clock());
    Statuses st(w);
    w.configure(0, 1920, 1080, 60);
    w.start_capture();
    QTRY_COMPARE(st.count(QStringLiteral("Signal OK · 64×48")), 1);
    quiet = true;
    QVERIFY(let_read(reads, 3));
    const int before = int(st.all().size());

    // Long past the threshold, many times over, with reads going on all along.
    for (int i = 0; i < 8; ++i) {
        clock.advance(2.5);
        QVERIFY(let_read(reads, 2));
    }
    const QStringList after = st.all().mid(before);
    QCOMPARE(after, QStringList {QStringLiteral("Aucun signal vidéo : signal perdu")});
    w.stop();
}

void TestCaptureFaults::a_storm_of_reconfigurations_publishes_no_older_frame()
{
    // Each configuration is told apart by its width; its source tags every frame with it.
    std::atomic<int> reads {0};
    const ReadFn read = [](const CaptureConfig &c, Frame &out) {
        out = tagged(c.width);
        return true;
    };
    CaptureThread w(nullptr, scripted(read, &reads));
    Statuses st(w);
    w.configure(std::nullopt, 1, 48, 60);
    w.start_capture();
    QTRY_VERIFY(w.latest().id > 0);

    int64_t last_id = 0;
    int seen = 0, current_seen = 0;
    const auto check = [&](int cfg) {
        const CaptureThread::Mailbox m = w.latest();
        if (m.id < last_id)
            return QStringLiteral("id %1 after %2").arg(m.id).arg(last_id);
        last_id = m.id;
        if (m.frame.empty())
            return QString();
        ++seen;
        if (tag_of(m.frame) < cfg)
            return QStringLiteral("a frame of %1 after configuring %2")
                .arg(tag_of(m.frame))
                .arg(cfg);
        if (tag_of(m.frame) == cfg)
            ++current_seen;
        return QString();
    };
    for (int cfg = 2; cfg <= 10001; ++cfg) {
        w.configure(std::nullopt, cfg, 48, 60);
        // From here on, whatever the worker is doing, nothing older than cfg may appear.
        for (int p = 0; p < 3; ++p) {
            const QString fault = check(cfg);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        // Now and then, the newest configuration's frames must flow.
        if (cfg % 500 == 0) {
            const int before = current_seen;
            QElapsedTimer t;
            t.start();
            while (current_seen == before && t.elapsed() < 5000) {
                const QString fault = check(cfg);
                QVERIFY2(fault.isEmpty(), qPrintable(fault));
            }
            QVERIFY(current_seen > before);
        }
    }
    QVERIFY(seen >= current_seen);
    QVERIFY(last_id > 20);
    QCOMPARE(st.starting_with(QStringLiteral("Erreur")), 0);
    w.stop();
    QVERIFY(w.isFinished());
}

void TestCaptureFaults::many_starts_and_stops_never_abort()
{
    std::atomic<int> reads {0};
    const ReadFn read = [](const CaptureConfig &c, Frame &out) {
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        out = tagged(c.width);
        return true;
    };
    const int abandoned = CaptureThread::abandoned_count();
    CaptureThread kept(nullptr, scripted(read, &reads));
    for (int i = 0; i < 200; ++i) {
        // One worker started and stopped again and again, and one new worker per turn, stopped
        // at any point of its life: before its first opening, while reading, at once.
        kept.configure(std::nullopt, 1 + i % 7, 48, 60);
        kept.start_capture();
        auto fresh = std::make_unique<CaptureThread>(nullptr, scripted(read, &reads));
        fresh->configure(std::nullopt, 1 + i % 5, 48, 60);
        fresh->start_capture();
        if (i % 3 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        kept.stop();
        fresh->stop();
        QVERIFY(kept.isFinished());
        QVERIFY(fresh->isFinished());
    }
    QCOMPARE(CaptureThread::abandoned_count(), abandoned);
    QVERIFY(reads.load() > 0);
    // Still a working worker after all that.
    const int64_t before = kept.latest().id;
    kept.start_capture();
    QTRY_VERIFY(kept.latest().id > before);
    kept.stop();
}

void TestCaptureFaults::frames_that_share_their_buffer_are_copied_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("copied");
    QTest::newRow("a frame of its own") << 0 << false;
    QTest::newRow("the backend keeps a reference") << 1 << true;
    QTest::newRow("over the backend's memory") << 2 << true;
    QTest::newRow("a window into a larger buffer") << 3 << true;
    QTest::newRow("a window whose buffer is gone otherwise") << 4 << true;
    QTest::newRow("the backend keeps it as a UMat") << 5 << true;
    QTest::newRow("a reference that was let go") << 6 << false;
}

void TestCaptureFaults::frames_that_share_their_buffer_are_copied()
{
    QFETCH(int, kind);
    QFETCH(bool, copied);
    std::vector<uchar> foreign(48 * 64 * 3, 7);
    Frame backend; // what the backend would keep
    cv::UMat backend_u;
    Frame f;
    switch (kind) {
    case 0:
        f = Frame(48, 64, CV_8UC3, cv::Scalar::all(7));
        break;
    case 1:
        backend = Frame(48, 64, CV_8UC3, cv::Scalar::all(7));
        f = backend;
        break;
    case 2:
        f = Frame(48, 64, CV_8UC3, foreign.data());
        break;
    case 3:
        backend = Frame(96, 128, CV_8UC3, cv::Scalar::all(7));
        f = backend(cv::Rect(8, 8, 64, 48));
        break;
    case 4:
        f = Frame(96, 128, CV_8UC3, cv::Scalar::all(7))(cv::Rect(8, 8, 64, 48));
        break;
    case 5:
        f = Frame(48, 64, CV_8UC3, cv::Scalar::all(7));
        backend_u = f.getUMat(cv::ACCESS_READ);
        break;
    default: {
        Frame gone = Frame(48, 64, CV_8UC3, cv::Scalar::all(7));
        f = gone;
        gone.release();
        break;
    }
    }
    QCOMPARE(needs_copy(f), copied);

    // What publishing makes of it: a frame the backend's next fill cannot reach.
    const Frame published = needs_copy(f) ? f.clone() : f;
    if (!backend.empty())
        backend.setTo(cv::Scalar::all(99));
    std::fill(foreign.begin(), foreign.end(), uchar(99));
    QCOMPARE(published.at<cv::Vec3b>(0, 0), cv::Vec3b(7, 7, 7));
    QVERIFY(published.isContinuous());
}

void TestCaptureFaults::an_opening_that_throws_leaves_the_worker_alive_data()
{
    QTest::addColumn<bool>("device");
    QTest::addColumn<int>("kind");
    QTest::newRow("device, runtime error") << true << 0;
    QTest::newRow("pattern, runtime error") << false << 0;
    QTest::newRow("device, OpenCV error") << true << 1;
    QTest::newRow("device, not an exception class") << true << 3;
}

void TestCaptureFaults::an_opening_that_throws_leaves_the_worker_alive()
{
    QFETCH(bool, device);
    QFETCH(int, kind);
    std::atomic<int> reads {0};
    const SourceFactory good = scripted(frame_of_size, &reads);
    std::atomic<int> openings {0};
    // The first opening throws; every later one works.
    const SourceFactory factory = [&](const CaptureConfig &c) -> std::unique_ptr<FrameSource> {
        if (openings++ == 0) {
            switch (kind) {
            case 0:
                throw std::runtime_error("pilote absent");
            case 1:
                CV_Error(cv::Error::StsError, "pilote absent");
            default:
                throw 42;
            }
        }
        return good(c);
    };
    CaptureThread w(nullptr, factory);
    Statuses st(w);
    const std::optional<int> index = device ? std::optional<int>(2) : std::nullopt;
    w.configure(index, 1920, 1080, 60);
    w.start_capture();
    QTRY_VERIFY_WITH_TIMEOUT(st.starting_with(QStringLiteral("Erreur : ")) == 1, 5000);
    if (kind != 3)
        QVERIFY(st.all().filter(QStringLiteral("pilote absent")).size() == 1);
    // The failed configuration is not tried again, and nothing is published.
    QTest::qWait(100);
    QCOMPARE(openings.load(), 1);
    QCOMPARE(reads.load(), 0);
    QCOMPARE(w.latest().id, int64_t(0));
    QVERIFY(w.isRunning());

    w.configure(index, 1280, 720, 60);
    QTRY_VERIFY_WITH_TIMEOUT(w.latest().id > 0, 5000);
    QTRY_COMPARE(st.count(device ? QStringLiteral("Signal OK · 64×48")
                                 : QStringLiteral("Mode démo · 64×48")),
                 1);
    QCOMPARE(st.starting_with(QStringLiteral("Erreur : ")), 1);
    w.stop();
    QVERIFY(w.isFinished());
}

QTEST_GUILESS_MAIN(TestCaptureFaults)
#include "test_capture_faults.moc"
