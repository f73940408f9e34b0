// The pass-through callback's cost per block, as a fraction of the block's period: 256 frames
// (5.33 ms, shared mode) and 128 frames (2.67 ms, exclusive mode), with no added delay and with
// the panel's largest. The line is filled to its steady state before timing.
#include "audio/audio_pipe.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

struct Figure
{
    double per_block_us;
    double fraction;
};

Figure measure(int frames, int delay_ms)
{
    AudioPipe pipe;
    pipe.delay_ms = delay_ms;
    pipe.volume = 0.8;
    std::vector<float> in(static_cast<size_t>(frames) * CHANNELS), out(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float>(std::sin(0.01 * static_cast<double>(i)));

    const int warmup = 2 * (MAX_DELAY_MS * SAMPLE_RATE / 1000 / frames + 2);
    for (int i = 0; i < warmup; ++i)
        pipe._callback(in.data(), out.data(), frames, nullptr, 0);

    const int rounds = 200000;
    double sink = 0.0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        pipe._callback(in.data(), out.data(), frames, nullptr, 0);
        sink += pipe.level.load(std::memory_order_relaxed);
    }
    const auto t1 = std::chrono::steady_clock::now();
    if (sink < 0)
        std::puts(""); // keeps the loop from being thrown away

    const double per_block_s = std::chrono::duration<double>(t1 - t0).count() / rounds;
    const double period_s = static_cast<double>(frames) / SAMPLE_RATE;
    return {per_block_s * 1e6, per_block_s / period_s};
}

} // namespace

int main()
{
    std::printf("%-8s %-10s %-12s %-12s %s\n", "frames", "delay_ms", "period_ms", "cost_us",
                "fraction_of_period");
    for (const int frames : {BLOCK, BLOCK_EXCLUSIVE})
        for (const int delay_ms : {0, MAX_DELAY_MS}) {
            const Figure f = measure(frames, delay_ms);
            std::printf("%-8d %-10d %-12.2f %-12.3f %.5f\n", frames, delay_ms,
                        1000.0 * frames / SAMPLE_RATE, f.per_block_us, f.fraction);
        }
    return 0;
}
