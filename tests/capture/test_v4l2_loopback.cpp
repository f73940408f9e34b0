// The V4L2 capture of a card that sends Motion-JPEG, played by v4l2loopback fed by ffmpeg in the
// test machine (tests/vm/vm-run loads the module): the format granted is MJPG, its pictures
// decode whole at the size fed, a raw format asked for falls back to it and says so, and the
// capture thread's cost per 1080p picture is printed. Skips where no loopback node is.
#include "capture/card_modes.h"
#include "capture/v4l2_modes.h"
#include "capture/v4l2_source.h"
#include "capture/yuv_decode.h"
#include "support/v4l2_nodes.h"

#include <QProcess>
#include <QTest>

#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

double thread_cpu_s()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

bool read_one(V4l2Source &s, CardFrame &f, int tries = 60)
{
    for (int i = 0; i < tries; ++i)
        if (s.read(f))
            return true;
    return false;
}

// The same, decoded as the screen shows it.
bool read_one(V4l2Source &s, Frame &f, int tries = 60)
{
    CardFrame card;
    if (!read_one(s, card, tries))
        return false;
    f = decode_frame(card);
    return true;
}

} // namespace

class TestV4l2Loopback : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void a_motion_jpeg_card_is_read_in_its_format();

private:
    int _index = -1;
    QProcess _feed;
};

void TestV4l2Loopback::initTestCase()
{
    _index = video_node_of("v4l2 loopback", false);
    if (_index < 0)
        QSKIP("no v4l2loopback node: run in the test machine (tests/vm/vm-run --modules "
              "v4l2loopback)");
    // A card's Motion-JPEG: 4:2:2 pictures of 1080p, paced as a card sends them.
    _feed.start(QStringLiteral("ffmpeg"),
                {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                 QStringLiteral("-re"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                 QStringLiteral("-i"), QStringLiteral("testsrc2=size=1920x1080:rate=30"),
                 QStringLiteral("-pix_fmt"), QStringLiteral("yuvj422p"), QStringLiteral("-c:v"),
                 QStringLiteral("mjpeg"), QStringLiteral("-q:v"), QStringLiteral("5"),
                 QStringLiteral("-f"), QStringLiteral("v4l2"),
                 QStringLiteral("/dev/video%1").arg(_index)});
    QVERIFY(_feed.waitForStarted());
    // The node offers its format once the feed has set it.
    QTRY_VERIFY_WITH_TIMEOUT(!read_card_modes(_index).formats.empty(), 20000);
}

void TestV4l2Loopback::cleanupTestCase()
{
    if (_feed.state() != QProcess::NotRunning) {
        _feed.kill();
        _feed.waitForFinished();
    }
}

void TestV4l2Loopback::a_motion_jpeg_card_is_read_in_its_format()
{
    const CardModes m = read_card_modes(_index);
    QCOMPARE(m.formats.size(), size_t(1));
    QCOMPARE(m.formats.front().label, std::string("MJPG"));
    QCOMPARE(m.formats.front().sizes.front().width, 1920);

    CaptureConfig c;
    c.device_index = _index;
    c.codec = "MJPG";
    c.width = 1920;
    c.height = 1080;
    c.fps = 30;
    {
        V4l2Source src(c);
        QCOMPARE(src.granted()->format, std::string("MJPG"));
        QCOMPARE(src.granted()->width, 1920);
        QCOMPARE(src.granted()->height, 1080);
        Frame f;
        QVERIFY(read_one(src, f));
        QCOMPARE(f.size(), cv::Size(1920, 1080));
        QCOMPARE(f.type(), CV_8UC3);

        int frames = 0;
        CardFrame planes;
        const double cpu0 = thread_cpu_s();
        for (int i = 0; i < 300 && frames < 10; ++i)
            frames += src.read(planes) ? 1 : 0;
        QVERIFY(frames > 0);
        qInfo("capture thread, MJPG 1920x1080 to its planes: %.2f ms of processor per frame",
              (thread_cpu_s() - cpu0) / frames * 1000.0);
    }

    // YUY2 asked of a card that sends only MJPG: MJPG, and the line says so.
    c.codec = "YUY2";
    V4l2Source src(c);
    QCOMPARE(src.granted()->format, std::string("MJPG"));
    QCOMPARE(granted_text(asked_mode(c), *src.granted()).rfind("Accordé : MJPG", 0), size_t(0));
    Frame f;
    QVERIFY(read_one(src, f));
    QCOMPARE(f.size(), cv::Size(1920, 1080));
}

QTEST_GUILESS_MAIN(TestV4l2Loopback)
#include "test_v4l2_loopback.moc"
