/*
 * Checks DelayLine, the ring-backed delay, by feeding it and a plain deque the same numbered
 * blocks and demanding identical output at each callback. Data-driven tests supply sequences of
 * block sizes and delays, and a second table asks for delays the ring cannot hold and compares
 * against the model run at the shorter delay expected instead. The remaining tests set up edge
 * cases by hand: an oversized block, a null input, one buffer for both sides, and emptying. State
 * carries over from callback to callback, so each scenario starts with a fresh line and, where
 * used, a fresh model.
 */
#include "audio/audio_format.h"
#include "audio/delay_line.h"

#include <QTest>

#include <deque>
#include <random>
#include <vector>

// The queue of blocks as the pass-through defines it, with whatever memory it needs: the
// reference that the ring-backed line must match.
class QueueModel
{
public:
    // One callback: queue the input, drop what is too old, then play at most one block or return
    // silence. With 256 frames and a target of 14400, playing needs 14656 frames: 57 blocks give
    // 14592 and stay silent, and the 58th callback plays the first block.
    std::vector<float> process(const std::vector<float> &in, int frames, int target)
    {
        _fifo.push_back(in);
        _buffered += frames;
        // Trims the backlog when the target falls, oldest first. What stays is at most the target
        // plus two blocks, which is the room a ring must have to match this.
        while (_fifo.size() > 1 && _buffered > target + 2 * frames) {
            _buffered -= static_cast<int>(_fifo.front().size() / CHANNELS);
            _fifo.pop_front();
        }
        std::vector<float> out(in.size(), 0.0f);
        if (_buffered >= target + frames) {
            const std::vector<float> &b = _fifo.front();
            // A stored block may differ in length from this callback's. A longer one loses its
            // tail, since the whole block is popped below; a shorter one leaves zeros after it.
            std::copy(b.begin(), b.begin() + std::min(b.size(), out.size()), out.begin());
            _buffered -= static_cast<int>(b.size() / CHANNELS);
            _fifo.pop_front();
        }
        return out;
    }

private:
    std::deque<std::vector<float>> _fifo;
    int _buffered = 0;
};

// A block no other block equals, so that an output shows which input it came from.
static std::vector<float> distinct_block(int id, int frames)
{
    std::vector<float> b(static_cast<size_t>(frames) * CHANNELS);
    // The whole part, id + 1, names the block and is never zero, so even block 0 differs from
    // silence. The fraction stays below 1 for the sizes used here.
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<float>(id + 1) + static_cast<float>(i) / 65536.0f;
    return b;
}

using Step = std::pair<int, int>; // (frames, target frames)
// The Step alias matters: a bare std::pair<int, int> has a comma, which the preprocessor would
// take as a second macro argument.
Q_DECLARE_METATYPE(std::vector<Step>)

class TestDelayLine : public QObject
{
    Q_OBJECT

private slots:
    void matches_the_queue_data();
    void matches_the_queue();
    void target_beyond_the_ring_is_held_at_the_largest_served_data();
    void target_beyond_the_ring_is_held_at_the_largest_served();
    void block_larger_than_the_ring_bypasses_it();
    void silence_for_a_missing_input_and_in_place_buffers();
    void reserve_empties_the_line();
};

static std::vector<Step> steady(int frames, int target, int count)
{
    return std::vector<Step>(static_cast<size_t>(count), Step {frames, target});
}

static std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void TestDelayLine::matches_the_queue_data()
{
    QTest::addColumn<std::vector<Step>>("steps");
    QTest::newRow("256 frames, no delay") << steady(256, 0, 20);
    QTest::newRow("256 frames, 300 ms") << steady(256, 14400, 120);
    QTest::newRow("128 frames, 300 ms") << steady(128, 14400, 240);
    // The 80 blocks fill the line before the target drops, so the next callback must discard all
    // but two blocks and play the older one.
    QTest::newRow("300 ms lowered to 0") << steady(256, 14400, 80) + steady(256, 0, 10);
    QTest::newRow("0 raised to 100 ms") << steady(256, 0, 10) + steady(256, 4800, 40);
    QTest::newRow("odd block, 10 ms") << steady(100, 480, 40);
    // With 4864 frames held, the first 128-frame callback reaches 4992, enough for 4800 + 128, and
    // plays half of a 256-frame block. The next has only 4864 and is silent.
    QTest::newRow("block shrinks mid-stream")
        << steady(256, 4800, 40) + steady(128, 4800, 40) + steady(200, 4800, 40);
    QTest::newRow("block grows mid-stream") << steady(128, 14400, 150) + steady(256, 14400, 100);

    // Irregular frame counts and delays: the ring's wrap-around and partial plays.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> frames(1, 256), target(0, 14400);
    std::vector<Step> random;
    int t = 0;
    for (int i = 0; i < 3000; ++i) {
        // A target holds for 200 callbacks, about 25700 frames on average, so even the longest
        // delay usually has time to fill.
        if (i % 200 == 0)
            t = target(rng);
        random.push_back({frames(rng), t});
    }
    QTest::newRow("random frames and delays") << random;
}

void TestDelayLine::matches_the_queue()
{
    QFETCH(std::vector<Step>, steps);
    DelayLine line(DelayLine::frames_needed(14400, 256));
    QueueModel model;
    std::vector<float> out;
    for (size_t k = 0; k < steps.size(); ++k) {
        const auto [frames, target] = steps[k];
        const std::vector<float> in = distinct_block(static_cast<int>(k), frames);
        // No expected sample is negative, so any sample the line leaves unwritten shows up as a
        // mismatch.
        out.assign(in.size(), -1.0f);
        line.process(in.data(), out.data(), frames, target);
        const std::vector<float> want = model.process(in, frames, target);
        if (out != want)
            QFAIL(qPrintable(QString("callback %1 differs from the queue").arg(k)));
        QVERIFY(line.buffered() <= line.capacity());
    }
}

void TestDelayLine::target_beyond_the_ring_is_held_at_the_largest_served_data()
{
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("target");
    QTest::addColumn<int>("served");
    // The served delay is the capacity less two blocks, and not below zero: 14912 - 512 = 14400
    // here, while 1000 - 1200 gives 0 in the last row.
    QTest::newRow("ring for 300 ms, 400 ms asked") << 14912 << 256 << 19200 << 14400;
    QTest::newRow("blocks larger than planned") << 14912 << 512 << 14400 << 13888;
    QTest::newRow("ring of 1000, blocks of 100") << 1000 << 100 << 5000 << 800;
    QTest::newRow("blocks over half the ring") << 1000 << 600 << 300 << 0;
}

void TestDelayLine::target_beyond_the_ring_is_held_at_the_largest_served()
{
    QFETCH(int, capacity);
    QFETCH(int, frames);
    QFETCH(int, target);
    QFETCH(int, served);
    DelayLine line(capacity);
    QCOMPARE(line.max_target(frames), served);
    QueueModel model;
    std::vector<float> out;
    for (int k = 0; k < 200; ++k) {
        const std::vector<float> in = distinct_block(k, frames);
        out.assign(in.size(), -1.0f);
        line.process(in.data(), out.data(), frames, target);
        if (out != model.process(in, frames, served))
            QFAIL(qPrintable(QString("callback %1 is not the served delay's").arg(k)));
        QVERIFY(line.buffered() <= line.capacity());
    }
}

void TestDelayLine::block_larger_than_the_ring_bypasses_it()
{
    DelayLine line(100);
    const std::vector<float> small = distinct_block(0, 20);
    std::vector<float> out(small.size());
    // 20 frames are short of the 60 needed to play, so this block is still waiting when the big
    // one arrives, and must be gone afterwards.
    line.process(small.data(), out.data(), 20, 40);
    QCOMPARE(line.blocks(), 1);

    const std::vector<float> big = distinct_block(1, 150);
    out.assign(big.size(), -1.0f);
    line.process(big.data(), out.data(), 150, 0);
    QVERIFY(out == big);
    QCOMPARE(line.buffered(), 0);
}

void TestDelayLine::silence_for_a_missing_input_and_in_place_buffers()
{
    DelayLine line(2048);
    std::vector<float> out(512, -1.0f);
    line.process(nullptr, out.data(), 256, 0);
    QVERIFY(out == std::vector<float>(512, 0.0f));

    // The library may hand the same buffer for both sides.
    const std::vector<float> first = distinct_block(1, 256);
    std::vector<float> buf = first;
    // The output overwrites the input here, so the line has to store the block before it writes
    // silence; the next call shows that it did.
    line.process(buf.data(), buf.data(), 256, 256);
    QVERIFY(buf == std::vector<float>(512, 0.0f));
    buf = distinct_block(2, 256);
    line.process(buf.data(), buf.data(), 256, 256);
    QVERIFY(buf == first);
}

void TestDelayLine::reserve_empties_the_line()
{
    DelayLine line(4096);
    std::vector<float> in = distinct_block(0, 256), out(in.size());
    // Five blocks make 1280 frames, below the 2256 needed to play, so all of them stay queued.
    for (int k = 0; k < 5; ++k)
        line.process(in.data(), out.data(), 256, 2000);
    QCOMPARE(line.blocks(), 5);
    // The size is unchanged, so this shows that reserving empties the line even when the ring need
    // not grow.
    line.reserve(4096);
    QCOMPARE(line.blocks(), 0);
    QCOMPARE(line.buffered(), 0);
    line.process(in.data(), out.data(), 256, 2000);
    QVERIFY(out == std::vector<float>(in.size(), 0.0f));
}

QTEST_APPLESS_MAIN(TestDelayLine)
#include "test_delay_line.moc"
