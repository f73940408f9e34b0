/*
 * Checks the value, callback and duration of a Tween by moving its animation's clock by hand, so
 * no test waits for real time. Each test calls to() to start a run, sets the current time, then
 * reads value(). Callbacks count changes or record the values seen on the way.
 */
#include "video/tween.h"

#include <QTest>

class TestTween : public QObject
{
    Q_OBJECT

private slots:
    void animates_with_its_curve_data();
    void animates_with_its_curve();
    void turning_back_with_a_new_duration_starts_where_it_is();
    void set_jumps_and_stops();
};

void TestTween::animates_with_its_curve_data()
{
    QTest::addColumn<int>("at_ms");
    QTest::addColumn<double>("value");
    // Out-cubic from 0 to 1 over 160 ms: 1 − (1 − t)³.
    QTest::newRow("start") << 0 << 0.0;
    QTest::newRow("quarter") << 40 << 1 - 0.75 * 0.75 * 0.75;
    QTest::newRow("half") << 80 << 0.875;
    QTest::newRow("end") << 160 << 1.0;
}

void TestTween::animates_with_its_curve()
{
    QFETCH(int, at_ms);
    QFETCH(double, value);
    int changes = 0;
    Tween t(0.0, [&] { ++changes; });
    t.to(1.0);
    QVERIFY(t.running());
    t.animation().setCurrentTime(at_ms);
    // An absolute tolerance, because QCOMPARE's relative one is of no use around the expected 0.0
    // of the start row.
    QVERIFY(qAbs(t.value() - value) < 1e-6);
    if (at_ms > 0)
        QVERIFY(changes >= 1); // every step runs the callback
}

void TestTween::turning_back_with_a_new_duration_starts_where_it_is()
{
    std::vector<double> seen;
    Tween t(0.0, {}, 100, QEasingCurve::Linear);
    t.to(1.0);
    t.animation().setCurrentTime(25);
    QCOMPARE(t.value(), 0.25);

    Tween watched(
        0.0, [&] { seen.push_back(watched.value()); }, 100, QEasingCurve::Linear);
    watched.to(1.0);
    watched.animation().setCurrentTime(25);
    // Drops what the outward run recorded, so the loop below sees only values reported during the
    // turn.
    seen.clear();
    watched.to(0.0, 400); // a longer way back: no value of the old course may show
    for (double v : seen)
        QCOMPARE(v, 0.25);
    QCOMPARE(watched.value(), 0.25);
    QCOMPARE(watched.duration_ms(), 400);
    watched.animation().setCurrentTime(200);
    // Half of 400 ms on a linear curve from 0.25 to 0 leaves 0.125; starting from 1.0 would give
    // 0.5.
    QCOMPARE(watched.value(), 0.125);

    // The duration stays for later calls; an equal target still runs.
    watched.set(0.5);
    watched.to(0.5);
    QVERIFY(watched.running());
    QCOMPARE(watched.duration_ms(), 400);
}

void TestTween::set_jumps_and_stops()
{
    int changes = 0;
    Tween t(0.2, [&] { ++changes; });
    t.to(1.0);
    t.set(0.7);
    QVERIFY(!t.running());
    QCOMPARE(t.value(), 0.7);
    QVERIFY(changes >= 1);
}

QTEST_GUILESS_MAIN(TestTween)
#include "test_tween.moc"
