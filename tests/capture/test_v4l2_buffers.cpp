// The read loop's decisions over a card's buffers: which of those taken back to show, how long
// a wait for a picture lasts, and when the driver's timestamp is the frame's time.
#include "capture/v4l2_buffers.h"

#include <QTest>

// Table-driven checks of three functions that take plain values and need no device: newest_usable,
// poll_timeout_ms and monotonic_stamp. Each slot ending in _data fills a table, and Qt Test then
// runs the slot of the same name once per row, which fetches the columns by name and compares the
// function's result with the expected one. Rows share no state, so their order does not matter.
// The vector and optional types are declared as metatypes because table columns are stored as Qt
// metatype values.
Q_DECLARE_METATYPE(std::vector<DequeuedBuffer>)
Q_DECLARE_METATYPE(std::optional<size_t>)

class TestV4l2Buffers : public QObject
{
    Q_OBJECT

private slots:
    void the_newest_whole_picture_is_shown_data();
    void the_newest_whole_picture_is_shown();
    void a_wait_lasts_three_frame_periods_within_bounds_data();
    void a_wait_lasts_three_frame_periods_within_bounds();
    void the_driver_time_is_taken_when_monotonic_and_plausible_data();
    void the_driver_time_is_taken_when_monotonic_and_plausible();
};

void TestV4l2Buffers::the_newest_whole_picture_is_shown_data()
{
    // Qt Test checks each streamed value's type against its column, hence the uint raw, the 1u and
    // 0u below and the spelled-out optionals.
    QTest::addColumn<std::vector<DequeuedBuffer>>("taken");
    QTest::addColumn<uint>("min_bytes");
    QTest::addColumn<std::optional<size_t>>("pick");
    const uint raw = 1920 * 1080 * 2;
    QTest::newRow("none") << std::vector<DequeuedBuffer> {} << raw << std::optional<size_t>();
    // The expected pick is a position in the vector, not the buffer's own first number: buffer 2
    // stands alone here, so the answer is 0.
    QTest::newRow("one") << std::vector<DequeuedBuffer> {{2, false, raw}} << raw
                         << std::optional<size_t>(0);
    // Three waited: the last the driver gave back is the newest.
    QTest::newRow("three, the newest")
        << std::vector<DequeuedBuffer> {{1, false, raw}, {2, false, raw}, {3, false, raw}} << raw
        << std::optional<size_t>(2);
    QTest::newRow("the newest damaged: the one before")
        << std::vector<DequeuedBuffer> {{1, false, raw}, {2, false, raw}, {3, true, raw}} << raw
        << std::optional<size_t>(1);
    QTest::newRow("the newest empty")
        << std::vector<DequeuedBuffer> {{0, false, raw}, {1, false, 0}} << raw
        << std::optional<size_t>(0);
    // The minimum is 1920 × 1080 × 2 = 4147200 bytes, so a buffer of 4147198 is passed over even
    // though it is not flagged as damaged.
    QTest::newRow("the newest short of a raw picture")
        << std::vector<DequeuedBuffer> {{0, false, raw}, {1, false, raw - 2}} << raw
        << std::optional<size_t>(0);
    // With nothing usable the result is empty; a damaged picture is not handed back as a last
    // resort.
    QTest::newRow("all damaged or empty")
        << std::vector<DequeuedBuffer> {{0, true, raw}, {1, false, 0}, {2, true, 0}} << raw
        << std::optional<size_t>();
    // A compressed picture is any size but nothing.
    QTest::newRow("compressed") << std::vector<DequeuedBuffer> {{0, false, 81234}, {1, false, 0}}
                                << 1u << std::optional<size_t>(0);
    // A minimum of 0 still does not let an empty buffer through: the 5-byte one before it is
    // picked.
    QTest::newRow("compressed, no minimum given")
        << std::vector<DequeuedBuffer> {{0, false, 5}, {1, false, 0}} << 0u
        << std::optional<size_t>(0);
}

void TestV4l2Buffers::the_newest_whole_picture_is_shown()
{
    QFETCH(std::vector<DequeuedBuffer>, taken);
    QFETCH(uint, min_bytes);
    QFETCH(std::optional<size_t>, pick);
    QCOMPARE(newest_usable(taken, min_bytes), pick);
}

void TestV4l2Buffers::a_wait_lasts_three_frame_periods_within_bounds_data()
{
    QTest::addColumn<double>("fps");
    QTest::addColumn<int>("ms");
    QTest::newRow("60 fps") << 60.0 << 50;
    QTest::newRow("30 fps") << 30.0 << 100;
    QTest::newRow("25 fps") << 25.0 << 120;
    // 3000 / 59.94 is about 50.05, and 51 is expected: the wait rounds up, so it is not shorter
    // than three periods.
    QTest::newRow("59.94 fps") << 59.94 << 51;
    // Three periods would be 12.5 ms here and 600 ms at 5 fps, so these two rows reach the lower
    // and upper bounds.
    QTest::newRow("240 fps, at least 50 ms") << 240.0 << 50;
    QTest::newRow("5 fps, at most 250 ms") << 5.0 << 250;
    // A rate of 0 has no period to multiply; it gets the longest wait.
    QTest::newRow("unknown") << 0.0 << 250;
}

void TestV4l2Buffers::a_wait_lasts_three_frame_periods_within_bounds()
{
    QFETCH(double, fps);
    QFETCH(int, ms);
    QCOMPARE(poll_timeout_ms(fps), ms);
}

void TestV4l2Buffers::the_driver_time_is_taken_when_monotonic_and_plausible_data()
{
    QTest::addColumn<qint64>("sec");
    QTest::addColumn<qint64>("usec");
    QTest::addColumn<bool>("monotonic");
    QTest::addColumn<double>("now");
    QTest::addColumn<std::optional<double>>("t");
    // 1000 s and 992000 µs make 1000.992, in seconds on the same scale as now.
    QTest::newRow("8 ms before") << qint64(1000) << qint64(992000) << true << 1001.0
                                 << std::optional<double>(1000.992);
    QTest::newRow("monotonic flag missing")
        << qint64(1000) << qint64(992000) << false << 1001.0 << std::optional<double>();
    QTest::newRow("not stamped") << qint64(0) << qint64(0) << true << 1001.0
                                 << std::optional<double>();
    // Stamped at the frame's end, a period ahead of its delivery: the arrival, no later.
    QTest::newRow("a period ahead")
        << qint64(1001) << qint64(200000) << true << 1001.0 << std::optional<double>(1001.0);
    // 0.25 s ahead is refused, while the 0.2 s of the row above is accepted and brought back to
    // now: the limit lies between the two.
    QTest::newRow("far ahead") << qint64(1001) << qint64(250000) << true << 1001.0
                               << std::optional<double>();
    QTest::newRow("a second behind")
        << qint64(1000) << qint64(0) << true << 1001.0 << std::optional<double>();
    QTest::newRow("wall-clock time")
        << qint64(1796400000) << qint64(0) << true << 5000.0 << std::optional<double>();
}

void TestV4l2Buffers::the_driver_time_is_taken_when_monotonic_and_plausible()
{
    QFETCH(qint64, sec);
    QFETCH(qint64, usec);
    QFETCH(bool, monotonic);
    QFETCH(double, now);
    QFETCH(std::optional<double>, t);
    const std::optional<double> got = monotonic_stamp(sec, usec, monotonic, now);
    // This comes first because a failed QCOMPARE leaves the slot: past it, a row that expects a
    // time has one in got to dereference. Rows that expect none end here.
    QCOMPARE(got.has_value(), t.has_value());
    if (t)
        QVERIFY2(std::abs(*got - *t) < 1e-9, qPrintable(QString::number(*got, 'f', 6)));
}

QTEST_APPLESS_MAIN(TestV4l2Buffers)
#include "test_v4l2_buffers.moc"
