// A million callbacks of the pipe while another thread moves its settings, as the GUI thread
// does. Built by scripts/test-rtsan with RealtimeSanitizer, it proves that the callback never
// allocates, locks or blocks (the sanitizer aborts on the first such call); in every build it
// checks that what the callback plays stays sound while the settings change under it.
#include "audio/audio_pipe.h"

#include <QTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

class TestAudioRealtime : public QObject
{
    Q_OBJECT

private slots:
    void callbacks_under_moving_settings_data();
    void callbacks_under_moving_settings();
};

void TestAudioRealtime::callbacks_under_moving_settings_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<std::vector<int>>("delays_ms"); // the other thread cycles through them
    QTest::addColumn<int>("callbacks");
    QTest::newRow("no delay") << BLOCK << std::vector<int> {0} << 200000;
    QTest::newRow("50 ms") << BLOCK << std::vector<int> {50} << 200000;
    QTest::newRow("300 ms") << BLOCK << std::vector<int> {MAX_DELAY_MS} << 200000;
    QTest::newRow("delays moving")
        << BLOCK << std::vector<int> {0, 20, 150, MAX_DELAY_MS, 100} << 300000;
    QTest::newRow("exclusive blocks, delays moving")
        << BLOCK_EXCLUSIVE << std::vector<int> {MAX_DELAY_MS, 0, 75} << 100000;
}

void TestAudioRealtime::callbacks_under_moving_settings()
{
    QFETCH(int, frames);
    QFETCH(std::vector<int>, delays_ms);
    QFETCH(int, callbacks);

    AudioPipe pipe;
    std::vector<float> in(static_cast<size_t>(frames) * CHANNELS);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float>(std::sin(0.01 * static_cast<double>(i)));
    std::vector<float> out(in.size());

    std::atomic<bool> done {false};
    std::atomic<long> changes {0};
    std::thread gui([&] {
        const double volumes[] = {1.0, 0.5, 1.5, 0.0, 0.8};
        for (long k = 0; !done.load(std::memory_order_relaxed); ++k) {
            pipe.volume = volumes[k % 5];
            pipe.muted = k % 7 == 3;
            pipe.delay_ms = delays_ms[static_cast<size_t>(k) % delays_ms.size()];
            changes.fetch_add(1, std::memory_order_relaxed);
            std::this_thread::yield();
        }
    });

    // Every output sample is an input sample times one of the gains (at most 1.5), or silence.
    float peak = 0.0f;
    bool finite = true;
    double top_level = 0.0;
    for (int c = 0; c < callbacks; ++c) {
        pipe._callback(in.data(), out.data(), static_cast<unsigned long>(frames), nullptr, 0);
        for (float s : out) {
            finite = finite && std::isfinite(s);
            peak = std::max(peak, std::abs(s));
        }
        top_level = std::max(top_level, pipe.level.load());
    }
    done = true;
    gui.join();

    QVERIFY(changes.load() > 0);
    QVERIFY(finite);
    QVERIFY2(peak <= 1.5f, qPrintable(QString::number(peak)));
    QVERIFY2(top_level <= 1.5, qPrintable(QString::number(top_level)));

    // Settled back to no delay at unity gain, the line plays each block as it comes.
    pipe.delay_ms = 0;
    pipe.volume = 1.0;
    pipe.muted = false;
    for (int c = 0; c < 3; ++c)
        pipe._callback(in.data(), out.data(), static_cast<unsigned long>(frames), nullptr, 0);
    QVERIFY(out == in);
}

QTEST_APPLESS_MAIN(TestAudioRealtime)
#include "test_audio_realtime.moc"
