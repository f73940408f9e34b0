#include "capture/video_devices.h"

#include <QTemporaryDir>
#include <QTest>

#include <fstream>

class TestVideoDevices : public QObject
{
    Q_OBJECT

private slots:
    void failed_enumeration_gives_four_generic_entries();
    void empty_enumeration_stays_empty();
    void nodes_that_are_not_capture_devices_are_left_out();
};

void TestVideoDevices::failed_enumeration_gives_four_generic_entries()
{
    const DeviceList l = video_devices_or_fallback(std::nullopt);
    const DeviceList want {
        {0, "Périphérique 0"}, {1, "Périphérique 1"}, {2, "Périphérique 2"}, {3, "Périphérique 3"}};
    QVERIFY(l == want);
#ifndef _WIN32
    QVERIFY(video_devices_or_fallback(enumerate_v4l2_video_inputs("/nonexistent/dev")) == want);
#endif
}

void TestVideoDevices::empty_enumeration_stays_empty()
{
    QVERIFY(video_devices_or_fallback(DeviceList {}).empty());
    const DeviceList two {{0, "Carte A"}, {2, "Carte B"}};
    QVERIFY(video_devices_or_fallback(two) == two);
}

void TestVideoDevices::nodes_that_are_not_capture_devices_are_left_out()
{
#ifndef _WIN32
    // Files named like nodes but answering no V4L2 query (as on a machine without a card).
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char *n : {"video0", "video12", "videox", "media0"})
        std::ofstream(dir.filePath(n).toStdString()) << "x";
    const std::optional<DeviceList> found = enumerate_v4l2_video_inputs(dir.path().toStdString());
    QVERIFY(found.has_value());
    QVERIFY(found->empty());
#endif
}

QTEST_APPLESS_MAIN(TestVideoDevices)
#include "test_video_devices.moc"
