// The tone bursts of a four-channel recording of sound_passthrough.sh, read sample by sample: the
// first two channels came through the viewer, the last two straight from the player, recorded
// in step. For each burst, prints what the pass-through added on each of its channels, in frames
// ("LAG1 LAG2"), once every channel is found to hold the bursts at their loudness and pitch.
//   orlavo-vm-sound-bursts RECORDING BURSTS
// RECORDING is raw interleaved 32-bit float at 48 kHz (arecord -t raw -f FLOAT_LE -c 4). Exits 1
// with the reason when the bursts are not there.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int RATE = 48000;
constexpr int CHANNELS = 4;
// A sine at -6 dB: amplitude 0.5, RMS 0.354, at 1 kHz.
constexpr float ONSET_LEVEL = 0.1f; // a fifth of the amplitude, crossed within 2 samples
constexpr int QUIET_FRAMES = RATE / 100; // 10 ms below it: the previous burst is over
constexpr int WINDOW_FRAMES = RATE / 5; // the part of each burst whose loudness and pitch count
constexpr double MIN_RMS = 0.3, MAX_RMS = 0.4;
constexpr double MIN_HZ = 980, MAX_HZ = 1020;

struct Burst
{
    long onset = 0; // frame
    double sum_sq = 0;
    int crossings = 0; // sign changes within the window
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::cerr << "usage: orlavo-vm-sound-bursts RECORDING BURSTS\n";
        return 2;
    }
    const int want = std::atoi(argv[2]);
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    std::vector<float> samples;
    {
        std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
        samples.resize(bytes.size() / sizeof(float));
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    }
    const long frames = static_cast<long>(samples.size() / CHANNELS);

    std::vector<Burst> bursts[CHANNELS];
    for (int c = 0; c < CHANNELS; ++c) {
        long loud_at = -QUIET_FRAMES - 1;
        float prev = 0;
        for (long f = 0; f < frames; ++f) {
            const float x = samples[static_cast<size_t>(f * CHANNELS + c)];
            if (std::fabs(x) > ONSET_LEVEL) {
                if (f - loud_at > QUIET_FRAMES)
                    bursts[c].push_back({f});
                loud_at = f;
            }
            if (!bursts[c].empty() && f - bursts[c].back().onset < WINDOW_FRAMES) {
                Burst &b = bursts[c].back();
                b.sum_sq += double(x) * x;
                if ((x >= 0) != (prev >= 0))
                    ++b.crossings;
            }
            prev = x;
        }
    }

    for (int c = 0; c < CHANNELS; ++c) {
        // As the player's playback stops, the loopback driver may hand the capture one tick of
        // what its ring held before: a short burst after the last one, which is left out.
        const int n = static_cast<int>(bursts[c].size());
        if (n < want || n > want + 1) {
            std::cerr << "channel " << c + 1 << " holds " << n << " bursts, not " << want << "\n";
            return 1;
        }
        for (int k = 0; k < want; ++k) {
            const Burst &b = bursts[c][size_t(k)];
            const double rms = std::sqrt(b.sum_sq / WINDOW_FRAMES);
            const double hz = b.crossings / 2.0 * RATE / WINDOW_FRAMES;
            if (rms < MIN_RMS || rms > MAX_RMS || hz < MIN_HZ || hz > MAX_HZ) {
                std::fprintf(stderr, "burst %d on channel %d (frame %ld): RMS %.3f, %.0f Hz\n",
                             k + 1, c + 1, b.onset, rms, hz);
                return 1;
            }
        }
    }
    for (int k = 0; k < want; ++k)
        std::printf("%ld %ld\n", bursts[0][size_t(k)].onset - bursts[2][size_t(k)].onset,
                    bursts[1][size_t(k)].onset - bursts[3][size_t(k)].onset);
    return 0;
}
