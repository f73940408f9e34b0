// The V4L2 capture against the kernel's virtual capture driver, vivid, in the test machine
// (tests/vm/vm-run loads it): the format asked for is the one the driver holds (read back by
// v4l2-ctl from outside), frames of the asked size arrive stamped by the driver, the newest of
// those waiting is the one handed on, a size or format the card lacks gets the nearest, the
// card's lists are read, an HDMI input follows its source to a new size, the worker runs it
// through the device module, and a card unbound from its driver is lost at once (with
// ORLAVO_TEST_VIVID_UNBIND=1 only). Skips where no vivid node is. Prints the capture thread's
// cost per frame and what OpenCV's capture gets for each name of YUYV.
#include "capture/capture_thread.h"
#include "capture/device_module.h"
#include "capture/v4l2_modes.h"
#include "capture/v4l2_source.h"
#include "capture/yuv_decode.h"
#include "support/statuses.h"
#include "support/v4l2_nodes.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <opencv2/videoio.hpp>

#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace {

// The index of vivid's capture node, -1 when there is none.
QString v4l2_ctl(int index, const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("v4l2-ctl"),
            QStringList {QStringLiteral("-d"), QStringLiteral("/dev/video%1").arg(index)} + args);
    if (!p.waitForFinished(10000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// What the driver holds now, seen from another process: "YUYV 1280x720".
QString held_format(int index)
{
    const QString out = v4l2_ctl(index, {QStringLiteral("--get-fmt-video")});
    const QRegularExpressionMatch f
        = QRegularExpression(QStringLiteral("Pixel Format\\s*: '(\\w+)'")).match(out);
    const QRegularExpressionMatch s
        = QRegularExpression(QStringLiteral("Width/Height\\s*: (\\d+)/(\\d+)")).match(out);
    return f.captured(1) + ' ' + s.captured(1) + 'x' + s.captured(2);
}

void select_input(int index, int input)
{
    v4l2_ctl(index, {QStringLiteral("-i"), QString::number(input)});
}

CaptureConfig config(int index, const std::string &codec, int w, int h, int fps)
{
    CaptureConfig c;
    c.device_index = index;
    c.codec = codec;
    c.width = w;
    c.height = h;
    c.fps = fps;
    return c;
}

double thread_cpu_s()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Reads until a frame comes, at most `tries` reads.
bool read_one(V4l2Source &s, CardFrame &f, int tries = 40)
{
    for (int i = 0; i < tries; ++i)
        if (s.read(f))
            return true;
    return false;
}

// The same, decoded as the screen shows it.
bool read_one(V4l2Source &s, Frame &f, int tries = 40)
{
    CardFrame card;
    if (!read_one(s, card, tries))
        return false;
    f = decode_frame(card);
    return true;
}

} // namespace

Q_DECLARE_METATYPE(std::string)

class TestV4l2Vivid : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void the_format_asked_for_is_granted_and_frames_follow_data();
    void the_format_asked_for_is_granted_and_frames_follow();
    void what_the_card_lacks_gets_the_nearest_it_has();
    void the_card_lists_its_modes();
    void the_newest_frame_waiting_is_handed_on();
    void the_opencv_fallback_asks_for_yuyv_by_its_v4l2_name();
    void an_hdmi_input_follows_its_source_to_a_new_size();
    void the_worker_runs_the_card_through_the_module();
    void cost_per_frame();
    void a_card_unbound_from_its_driver_is_lost_at_once();

private:
    int _index = -1;
};

void TestV4l2Vivid::initTestCase()
{
    _index = video_node_of("vivid", true);
    if (_index < 0)
        QSKIP("no vivid capture node: run in the test machine (tests/vm/vm-run --modules vivid)");
}

void TestV4l2Vivid::init()
{
    select_input(_index, 0); // the webcam input, with its lists of sizes and rates
}

void TestV4l2Vivid::the_format_asked_for_is_granted_and_frames_follow_data()
{
    QTest::addColumn<std::string>("codec");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("fps");
    QTest::addColumn<QString>("held");
    QTest::newRow("YUY2 720p") << std::string("YUY2") << 1280 << 720 << 10
                               << QStringLiteral("YUYV 1280x720");
    QTest::newRow("YUY2 1080p") << std::string("YUY2") << 1920 << 1080 << 5
                                << QStringLiteral("YUYV 1920x1080");
    QTest::newRow("NV12 640×480") << std::string("NV12") << 640 << 480 << 25
                                  << QStringLiteral("NV12 640x480");
    QTest::newRow("NV12 1080p") << std::string("NV12") << 1920 << 1080 << 5
                                << QStringLiteral("NV12 1920x1080");
}

void TestV4l2Vivid::the_format_asked_for_is_granted_and_frames_follow()
{
    QFETCH(std::string, codec);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, fps);
    QFETCH(QString, held);
    V4l2Source src(config(_index, codec, width, height, fps));
    QCOMPARE(src.granted(), (VideoMode {codec, width, height, double(fps)}));
    QCOMPARE(src.driver_fps(), double(fps));
    QCOMPARE(held_format(_index), held);

    double last_t = 0.0;
    for (int i = 0; i < 3; ++i) {
        CardFrame f;
        QVERIFY(read_one(src, f));
        QCOMPARE(f.width, width);
        QCOMPARE(f.height, height);
        // In the card's own format, with the colours it is to be decoded with.
        QCOMPARE(int(f.format), int(codec == "NV12" ? PixelFormat::Nv12 : PixelFormat::Yuyv));
        QVERIFY(f.colours == src.colours());
        QCOMPARE(decode_frame(f).size(), cv::Size(width, height));
        // Stamped by the driver on the program's clock, before it was read, each after the last.
        const std::optional<double> t = src.frame_time();
        QVERIFY(t.has_value());
        QCOMPARE(f.time, t);
        QVERIFY(*t <= monotonic_now());
        QVERIFY(*t > last_t);
        last_t = *t;
    }
    QVERIFY(!src.gone());
}

void TestV4l2Vivid::what_the_card_lacks_gets_the_nearest_it_has()
{
    {
        // No 1000 × 700: 1280 × 720 is the nearest, where 12.5 fps is the nearest rate to 30.
        V4l2Source src(config(_index, "YUY2", 1000, 700, 30));
        QCOMPARE(src.granted(), (VideoMode {"YUY2", 1280, 720, 12.5}));
        QCOMPARE(held_format(_index), QStringLiteral("YUYV 1280x720"));
        Frame f;
        QVERIFY(read_one(src, f));
        QCOMPARE(f.size(), cv::Size(1280, 720));
    }
    {
        // No Motion-JPEG on vivid: YUY2 in its place.
        V4l2Source src(config(_index, "MJPG", 640, 480, 25));
        QCOMPARE(src.granted(), (VideoMode {"YUY2", 640, 480, 25}));
        QCOMPARE(held_format(_index), QStringLiteral("YUYV 640x480"));
    }
}

void TestV4l2Vivid::the_card_lists_its_modes()
{
    const CardModes m = read_card_modes(_index);
    QVERIFY(m.formats.size() >= 2);
    QCOMPARE(m.formats.front().label, std::string("YUY2"));
    bool nv12 = false;
    for (const CardFormat &f : m.formats) {
        nv12 = nv12 || f.label == "NV12";
        QVERIFY2(!f.label.empty(), "only formats the program decodes are listed");
    }
    QVERIFY(nv12);
    const std::vector<CardSize> &sizes = m.formats.front().sizes;
    QVERIFY(sizes.size() >= 5);
    QCOMPARE(sizes.front().width, 3840);
    QCOMPARE(sizes.back().width, 320);
    for (size_t i = 1; i < sizes.size(); ++i)
        QVERIFY(int64_t(sizes[i - 1].width) * sizes[i - 1].height
                > int64_t(sizes[i].width) * sizes[i].height);
    QCOMPARE(sizes.back().rates.front(), 60.0);
    QCOMPARE(sizes.back().rates.back(), 1.0);
}

void TestV4l2Vivid::the_newest_frame_waiting_is_handed_on()
{
    V4l2Source src(config(_index, "YUY2", 320, 180, 30));
    Frame f;
    QVERIFY(read_one(src, f));
    // Nobody reads for 300 ms: the four buffers fill a frame period apart (33 ms), and then the
    // driver has nowhere to write. The one handed on is the last filled, not the first.
    const double slept_from = monotonic_now();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    QVERIFY(read_one(src, f));
    const double t = *src.frame_time();
    QVERIFY2(t > slept_from + 2.5 / 30, qPrintable(QString::number(t - slept_from)));
}

void TestV4l2Vivid::the_opencv_fallback_asks_for_yuyv_by_its_v4l2_name()
{
    // What OpenCV's capture gets for each name of the format, as the fallback asks: under its
    // V4L2 name the driver keeps it; the other name is no V4L2 code at all.
    for (const char *name : {"YUYV", "YUY2"}) {
        cv::VideoCapture cap(_index, cv::CAP_V4L2);
        QVERIFY(cap.isOpened());
        cap.set(cv::CAP_PROP_FOURCC, cv::VideoWriter::fourcc(name[0], name[1], name[2], name[3]));
        cap.set(cv::CAP_PROP_FRAME_WIDTH, 1280);
        cap.set(cv::CAP_PROP_FRAME_HEIGHT, 720);
        cv::Mat m;
        QVERIFY(cap.read(m));
        const QString held = held_format(_index);
        qInfo("OpenCV asked %s 1280x720: the driver holds %s", name, qPrintable(held));
        if (std::strcmp(name, "YUYV") == 0)
            QCOMPARE(held, QStringLiteral("YUYV 1280x720"));
    }
}

void TestV4l2Vivid::an_hdmi_input_follows_its_source_to_a_new_size()
{
    select_input(_index, 3);
    const QString menu = v4l2_ctl(_index, {QStringLiteral("-L")});
    const auto timing = [&](const char *name) {
        const QRegularExpressionMatch m
            = QRegularExpression(QStringLiteral("(\\d+): %1\\n").arg(QLatin1String(name)))
                  .match(menu);
        return m.captured(1);
    };
    const QString p720 = timing("1280x720p60"), p1080 = timing("1920x1080p60");
    QVERIFY2(!p720.isEmpty() && !p1080.isEmpty(), qPrintable(menu));
    const auto set_signal = [&](const QString &mode, const QString &timings) {
        QString controls = QStringLiteral("dv_timings_signal_mode=") + mode;
        if (!timings.isEmpty())
            controls += QStringLiteral(",dv_timings=") + timings;
        v4l2_ctl(_index, {QStringLiteral("-c"), controls});
    };
    set_signal(QStringLiteral("4"), p1080);
    v4l2_ctl(_index, {QStringLiteral("--set-dv-bt-timings=query")});

    // The size asked for does not matter: the input's source decides.
    V4l2Source src(config(_index, "YUY2", 640, 480, 30));
    QCOMPARE(src.granted()->width, 1920);
    QCOMPARE(src.granted()->height, 1080);
    QCOMPARE(std::lround(src.driver_fps()), 60L);
    CardFrame f;
    QVERIFY(read_one(src, f));
    QCOMPARE(f.size(), cv::Size(1920, 1080));

    // The source switches to 720p while the card streams: the event, new buffers, new frames.
    set_signal(QStringLiteral("4"), p720);
    bool followed = false;
    int got = 0;
    for (int i = 0; i < 80 && !followed; ++i) {
        const bool ok = src.read(f);
        got += ok;
        followed = ok && f.size() == cv::Size(1280, 720);
    }
    QVERIFY2(followed,
             qPrintable(QStringLiteral("%1 frames, last %2x%3, granted %4x%5, gone %6, held %7; %8")
                            .arg(got)
                            .arg(f.width)
                            .arg(f.height)
                            .arg(src.granted()->width)
                            .arg(src.granted()->height)
                            .arg(src.gone())
                            .arg(held_format(_index))
                            .arg(v4l2_ctl(_index, {QStringLiteral("--query-dv-timings")}))));
    QCOMPARE(src.granted(), (VideoMode {"YUY2", 1280, 720, src.driver_fps()}));
    QCOMPARE(std::lround(src.driver_fps()), 60L);
    QCOMPARE(held_format(_index), QStringLiteral("YUYV 1280x720"));

    // No signal: nothing comes, and nothing breaks; the signal back at 1080p, frames again.
    set_signal(QStringLiteral("1"), {});
    int late = 0; // frames already on their way when the signal went
    for (int i = 0; i < 10; ++i)
        late += src.read(f) ? 1 : 0;
    QVERIFY(late < 10);
    QVERIFY(src.no_signal());
    QVERIFY(!src.gone());
    set_signal(QStringLiteral("4"), p1080);
    followed = false;
    for (int i = 0; i < 80 && !followed; ++i)
        followed = src.read(f) && f.size() == cv::Size(1920, 1080);
    QVERIFY(followed);
    QVERIFY(!src.no_signal());

    // Opened while the input has no signal: nothing until it comes, then its size.
    src.release();
    set_signal(QStringLiteral("1"), {});
    {
        V4l2Source dark(config(_index, "YUY2", 640, 480, 30));
        QVERIFY(dark.no_signal());
        QVERIFY(!dark.read(f));
        set_signal(QStringLiteral("4"), p720);
        followed = false;
        for (int i = 0; i < 80 && !followed; ++i)
            followed = dark.read(f) && f.size() == cv::Size(1280, 720);
        QVERIFY(followed);
        QVERIFY(!dark.no_signal());
    }
    set_signal(QStringLiteral("0"), {});
}

void TestV4l2Vivid::the_worker_runs_the_card_through_the_module()
{
    CaptureThread w(nullptr, default_source_factory());
    Statuses st(w);
    QStringList granted;
    QObject::connect(
        &w, &CaptureThread::granted, &w, [&](const QString &s) { granted << s; },
        Qt::QueuedConnection);
    w.configure(_index, 1280, 720, 10, "YUY2");
    w.start_capture();
    QTRY_COMPARE_WITH_TIMEOUT(st.count(QStringLiteral("Signal OK · pilote 10 fps · 1280×720")), 1,
                              10000);
    QTRY_COMPARE(granted, QStringList {QString()});
    // The driver's time: before the frame was taken, and not long before.
    const CaptureThread::Mailbox m = w.latest();
    QVERIFY(m.t <= monotonic_now() && m.t > monotonic_now() - 1.0);

    w.configure(_index, 1280, 720, 10, "MJPG");
    QTRY_COMPARE_WITH_TIMEOUT(granted.size(), 2, 10000);
    QCOMPARE(granted.back(), QStringLiteral("Accordé : YUY2 (demandé : MJPG)"));
    w.stop();
}

void TestV4l2Vivid::cost_per_frame()
{
    // What the capture thread spends per frame (its own processor time: the waits cost none),
    // from the wait to the frame handed on, a copy of the card's buffer. Printed, not judged.
    for (const char *codec : {"YUY2", "NV12"}) {
        V4l2Source src(config(_index, codec, 1920, 1080, 5));
        CardFrame f;
        QVERIFY(read_one(src, f));
        int frames = 0;
        const double cpu0 = thread_cpu_s();
        while (frames < 10)
            frames += src.read(f) ? 1 : 0;
        const double per_frame_ms = (thread_cpu_s() - cpu0) / frames * 1000.0;
        // The colour decode that the thread no longer does (the display pass does it on the
        // way), on a picture of the same size.
        const std::vector<uint8_t> picture(size_t(1920) * 1080 * 2, 128);
        Frame decoded;
        const double dec0 = thread_cpu_s();
        for (int i = 0; i < 10; ++i) {
            if (std::strcmp(codec, "YUY2") == 0)
                decode_yuyv(picture.data(), 3840, 1920, 1080, Colorimetry {}, decoded);
            else
                decode_nv12(picture.data(), 1920, picture.data() + 1920 * 1080, 1920, 1920, 1080,
                            Colorimetry {}, decoded);
        }
        const double decode_ms = (thread_cpu_s() - dec0) / 10 * 1000.0;
        qInfo("capture thread, %s 1920x1080: %.2f ms of processor per frame; a decode to BGR "
              "would add %.2f ms",
              codec, per_frame_ms, decode_ms);
    }
}

void TestV4l2Vivid::a_card_unbound_from_its_driver_is_lost_at_once()
{
    // Unbinding takes the card from everything on the machine: only where the test machine
    // says so.
    if (qgetenv("ORLAVO_TEST_VIVID_UNBIND") != "1")
        QSKIP("ORLAVO_TEST_VIVID_UNBIND=1 not set");
    const QString driver = QStringLiteral("/sys/bus/platform/drivers/vivid/");
    if (!QFile::exists(driver + QStringLiteral("vivid.0")))
        QSKIP("vivid is not bound as vivid.0");
    const auto write = [&](const char *file) {
        QFile f(driver + QLatin1String(file));
        return f.open(QIODevice::WriteOnly) && f.write("vivid.0") == 7;
    };

    CaptureThread w(nullptr, default_source_factory());
    Statuses st(w);
    w.configure(_index, 640, 480, 25, "YUY2", "DSHOW", "vivid");
    w.start_capture();
    QTRY_COMPARE_WITH_TIMEOUT(st.count(QStringLiteral("Signal OK · pilote 25 fps · 640×480")), 1,
                              10000);

    const double t0 = monotonic_now();
    QVERIFY(write("unbind"));
    QTRY_COMPARE_WITH_TIMEOUT(st.count(QStringLiteral("Aucun signal vidéo : signal perdu")), 1,
                              5000);
    const double said_s = monotonic_now() - t0;
    qInfo("card unbound: loss said after %.0f ms", said_s * 1000);
    // A silent card is lost after 2 s; one gone is told well before.
    QVERIFY2(said_s < CaptureThread::LOSS_S * 0.75, qPrintable(QString::number(said_s)));

    // Bound again, the card is found and opened on its own.
    QVERIFY(write("bind"));
    QTRY_COMPARE_WITH_TIMEOUT(st.count(QStringLiteral("Signal OK · pilote 25 fps · 640×480")), 2,
                              15000);
    w.stop();
}

QTEST_GUILESS_MAIN(TestV4l2Vivid)
#include "test_v4l2_vivid.moc"
