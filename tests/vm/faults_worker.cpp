// The capture worker, through the program's own device module, against the faults vivid injects
// in the test machine: a buffer the driver flags in error is never handed on (the driver's times
// of the frames published skip it), half the buffers dropped keep the picture coming without a
// loss said, a refused stream start on a reopening is said and recovered from in the same
// colours (the card read again straight, not through OpenCV's capture), and a card disconnected
// is said lost at once, found again when the driver comes back, and stops in time. What it says
// is what the window's status line shows. Runs only in the test machine (tests/vm/vm-run
// --modules vivid): without a vivid node it fails.
#include "capture/capture_thread.h"
#include "capture/device_module.h"
#include "capture/yuv_decode.h"
#include "common/monotonic_clock.h"
#include "support/statuses.h"
#include "support/v4l2_nodes.h"

#include <QProcess>
#include <QTest>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <mutex>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int FPS = 10;
constexpr double PERIOD_S = 1.0 / FPS;
const QString SIGNAL_OK = QStringLiteral("Signal OK · pilote 10 fps · 640×360");
const QString SIGNAL_OK_720 = QStringLiteral("Signal OK · pilote 10 fps · 1280×720");
const QString OPENING = QStringLiteral("Ouverture de la carte…");
const QString LOST = QStringLiteral("Aucun signal vidéo : signal perdu");

// One control of vivid set from another process, as a user's tool would while the worker
// streams.
bool set_control(int index, const QString &control)
{
    QProcess p;
    p.start(QStringLiteral("v4l2-ctl"),
            {QStringLiteral("-d"), QStringLiteral("/dev/video%1").arg(index), QStringLiteral("-c"),
             control});
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Every frame the worker publishes: the driver's time it carries and when it came.
class Published
{
public:
    struct Entry
    {
        double t = 0.0; // the driver's time
        double arrival = 0.0;
    };

    explicit Published(CaptureThread &w) : _w(w)
    {
        QObject::connect(
            &w, &CaptureThread::published, &w,
            [this] {
                const CaptureThread::Mailbox m = _w.latest();
                if (m.frame.empty())
                    return;
                std::lock_guard g(_m);
                _all.push_back({m.t, monotonic_now()});
            },
            Qt::DirectConnection);
    }
    std::vector<Entry> since(double t0) const
    {
        std::lock_guard g(_m);
        std::vector<Entry> out;
        for (const Entry &e : _all)
            if (e.arrival >= t0)
                out.push_back(e);
        return out;
    }
    int count_since(double t0) const { return int(since(t0).size()); }

private:
    CaptureThread &_w;
    mutable std::mutex _m;
    std::vector<Entry> _all;
};

// The driver's periods that passed between consecutive frames, rounded: 1 for each frame that
// followed the one before, 2 where one frame between them was not handed on.
std::vector<int> steps(const std::vector<Published::Entry> &frames)
{
    std::vector<int> out;
    for (size_t i = 1; i < frames.size(); ++i)
        out.push_back(int(std::lround((frames[i].t - frames[i - 1].t) / PERIOD_S)));
    return out;
}

QString steps_text(const std::vector<int> &s)
{
    QStringList l;
    for (int n : s)
        l << QString::number(n);
    return l.join(' ');
}

double max_arrival_gap_s(const std::vector<Published::Entry> &frames)
{
    double gap = 0.0;
    for (size_t i = 1; i < frames.size(); ++i)
        gap = std::max(gap, frames[i].arrival - frames[i - 1].arrival);
    return gap;
}

// The largest difference of two pictures of vivid's eight bars, in levels, between the means
// of a patch at each bar's centre, halfway down (the driver writes its clock in the top rows).
int bars_diff(const Frame &a, const Frame &b)
{
    if (a.empty() || a.size() != b.size())
        return 255;
    double most = 0;
    for (int i = 0; i < 8; ++i) {
        const cv::Rect patch((2 * i + 1) * a.cols / 16 - 4, a.rows / 2 - 4, 9, 9);
        const cv::Scalar d = cv::mean(a(patch)) - cv::mean(b(patch));
        for (int c = 0; c < 3; ++c)
            most = std::max(most, std::abs(d[c]));
    }
    return int(std::lround(most));
}

void wait_s(double s)
{
    QTest::qWait(int(s * 1000));
}

} // namespace

class TestFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void a_buffer_flagged_in_error_is_not_shown();
    void half_the_buffers_dropped_is_no_loss();
    void a_refused_stream_start_is_recovered_from();
    // Last: the others need the card connected.
    void a_disconnected_card_is_lost_at_once_and_found_again();

private:
    void start(CaptureThread &w, Statuses &st, int width = 640, int height = 360);
    // Stops the worker and checks it stopped in time, on its own.
    void stop(CaptureThread &w);

    int _index = -1;
};

void TestFaults::initTestCase()
{
    _index = video_node_of("vivid", true);
    QVERIFY2(_index >= 0, "no vivid capture node: run in the test machine");
}

void TestFaults::cleanup()
{
    set_control(_index, QStringLiteral("percentage_of_dropped_buffers=0"));
    set_control(_index, QStringLiteral("colorspace=2,y_cbcr_encoding=0,quantization=0"));
}

void TestFaults::start(CaptureThread &w, Statuses &st, int width, int height)
{
    w.configure(_index, width, height, FPS, "YUY2", "DSHOW", "vivid");
    w.start_capture();
    QTRY_COMPARE_WITH_TIMEOUT(st.count(SIGNAL_OK), 1, 10000);
}

void TestFaults::stop(CaptureThread &w)
{
    const int abandoned = CaptureThread::abandoned_count();
    const double t0 = monotonic_now();
    w.stop();
    const double took_s = monotonic_now() - t0;
    qInfo("stopped in %.0f ms", took_s * 1000);
    QCOMPARE(CaptureThread::abandoned_count(), abandoned);
    QVERIFY2(!w.isRunning(), "the worker still runs");
    QVERIFY2(took_s < 1.0, qPrintable(QString::number(took_s)));
}

void TestFaults::a_buffer_flagged_in_error_is_not_shown()
{
    CaptureThread w(nullptr, default_source_factory(QStringLiteral(ORLAVO_MODULE)));
    Statuses st(w);
    Published pub(w);
    start(w, st);

    // Undisturbed, every period brings its frame: a skip later is the flagged buffer's.
    const double t0 = monotonic_now() + 0.5;
    wait_s(2.5);
    const std::vector<int> calm = steps(pub.since(t0));
    qInfo("undisturbed steps: %s", qPrintable(steps_text(calm)));
    QVERIFY2(calm.size() >= 10, qPrintable(steps_text(calm)));
    QVERIFY2(std::all_of(calm.begin(), calm.end(), [](int n) { return n == 1; }),
             qPrintable(steps_text(calm)));

    constexpr int INJECTIONS = 4;
    for (int i = 0; i < INJECTIONS; ++i) {
        const double t = monotonic_now();
        QVERIFY(set_control(_index, QStringLiteral("inject_v4l2_buf_flag_error=1")));
        wait_s(0.8);
        // From the last frame before the flag: the skip may follow it at once.
        const std::vector<int> s = steps(pub.since(t - 1.5 * PERIOD_S));
        qInfo("after the error flag: %s", qPrintable(steps_text(s)));
        // One period without a frame, and the frames on either side of it.
        QCOMPARE(std::count(s.begin(), s.end(), 2), 1);
        QVERIFY2(std::count(s.begin(), s.end(), 1) == int(s.size()) - 1, qPrintable(steps_text(s)));
    }
    // Nothing said: a damaged picture is not a lost signal.
    QCOMPARE(st.all(), (QStringList {OPENING, SIGNAL_OK}));
    stop(w);
}

void TestFaults::half_the_buffers_dropped_is_no_loss()
{
    CaptureThread w(nullptr, default_source_factory(QStringLiteral(ORLAVO_MODULE)));
    Statuses st(w);
    Published pub(w);
    start(w, st);

    const double t0 = monotonic_now() + 0.5;
    wait_s(2.5);
    const int full = pub.count_since(t0);
    QVERIFY(set_control(_index, QStringLiteral("percentage_of_dropped_buffers=50")));
    const double t1 = monotonic_now() + 0.3;
    wait_s(5.3);
    const std::vector<Published::Entry> frames = pub.since(t1);
    const std::vector<int> s = steps(frames);
    const double rate = frames.size() / 5.0, full_rate = full / 2.0;
    const double gap_s = max_arrival_gap_s(frames);
    qInfo("undisturbed %.1f frames/s; half dropped %.1f frames/s, longest wait %.0f ms, steps %s",
          full_rate, rate, gap_s * 1000, qPrintable(steps_text(s)));
    // The driver did drop (else nothing was tested), and what it sent went on being shown.
    QVERIFY2(rate > full_rate * 0.2 && rate < full_rate * 0.8, qPrintable(QString::number(rate)));
    QVERIFY2(gap_s < CaptureThread::LOSS_S, qPrintable(QString::number(gap_s)));
    QCOMPARE(st.all(), (QStringList {OPENING, SIGNAL_OK}));
    stop(w);
}

void TestFaults::a_refused_stream_start_is_recovered_from()
{
    CaptureThread w(nullptr, default_source_factory(QStringLiteral(ORLAVO_MODULE)));
    Statuses st(w);
    Published pub(w);
    // Pictures the card says are BT.709, which any other way of reading them than the one the
    // driver tells (BT.601, as OpenCV's capture has it) shows 10 to 30 levels off.
    QVERIFY(set_control(_index, QStringLiteral("colorspace=1,y_cbcr_encoding=2,quantization=2")));
    start(w, st);

    // The picture of 1280 × 720 as a plain opening decodes it.
    w.configure(_index, 1280, 720, FPS, "YUY2", "DSHOW", "vivid");
    QTRY_COMPARE_WITH_TIMEOUT(st.count(SIGNAL_OK_720), 1, 10000);
    wait_s(0.5);
    const Frame clean = decode_frame(w.latest().frame);
    w.configure(_index, 640, 360, FPS, "YUY2", "DSHOW", "vivid");
    QTRY_COMPARE_WITH_TIMEOUT(st.count(SIGNAL_OK), 2, 10000);

    // The next stream start fails once; the reopening meets it.
    QVERIFY(set_control(_index, QStringLiteral("inject_vidioc_streamon_error=1")));
    const double t0 = monotonic_now();
    w.configure(_index, 1280, 720, FPS, "YUY2", "DSHOW", "vivid");
    QTRY_COMPARE_WITH_TIMEOUT(st.count(SIGNAL_OK_720), 2, 10000);
    const double back_s = monotonic_now() - t0;
    const QStringList said = st.all();
    qInfo("statuses: %s; back after %.0f ms", qPrintable(said.join(" | ")), back_s * 1000);
    // The refusal said, then the card back on the next try, through the same reading.
    QVERIFY(said.size() >= 3);
    QCOMPARE(said[said.size() - 3], OPENING);
    QVERIFY2(said[said.size() - 2].startsWith(QStringLiteral("Erreur : la carte ne démarre pas")),
             qPrintable(said.join(" | ")));
    QVERIFY2(back_s < CaptureThread::RETRY_S + 2.0, qPrintable(QString::number(back_s)));
    const double t1 = monotonic_now();
    wait_s(1.0);
    QVERIFY2(pub.count_since(t1) >= 5, qPrintable(QString::number(pub.count_since(t1))));

    // Back in the same colours: the card read as before, not some other way.
    const Frame recovered = decode_frame(w.latest().frame);
    QCOMPARE(recovered.size(), clean.size());
    const int diff = bars_diff(recovered, clean);
    qInfo("the bars after the recovery differ from a plain opening's by %d levels", diff);
    QVERIFY2(diff <= 2, qPrintable(QString::number(diff)));
    stop(w);
}

void TestFaults::a_disconnected_card_is_lost_at_once_and_found_again()
{
    CaptureThread w(nullptr, default_source_factory(QStringLiteral(ORLAVO_MODULE)));
    Statuses st(w);
    Published pub(w);
    start(w, st);

    const double t0 = monotonic_now();
    QVERIFY(set_control(_index, QStringLiteral("disconnect=1")));
    QTRY_COMPARE_WITH_TIMEOUT(st.count(LOST), 1, 5000);
    const double lost_s = monotonic_now() - t0;
    qInfo("disconnected: loss said after %.0f ms", lost_s * 1000);
    // A silent card is lost after 2 s; one gone is told well before.
    QVERIFY2(lost_s < CaptureThread::LOSS_S * 0.75, qPrintable(QString::number(lost_s)));

    // vivid connects its nodes again once nobody holds them: the worker lets go of its own and
    // opens the card afresh.
    QTRY_COMPARE_WITH_TIMEOUT(st.count(SIGNAL_OK), 2, 10000);
    const double back_s = monotonic_now() - t0;
    qInfo("statuses: %s; back after %.0f ms", qPrintable(st.all().join(" | ")), back_s * 1000);
    const double t1 = monotonic_now();
    wait_s(1.0);
    QVERIFY(pub.count_since(t1) >= 5);
    stop(w);
}

QTEST_GUILESS_MAIN(TestFaults)
#include "faults_worker.moc"
