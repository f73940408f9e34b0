// The tone bursts of a four-channel recording of sound_passthrough.sh, read sample by sample: the
// first two channels came through the viewer, the last two straight from the player, recorded
// in step. Prints the lag of the viewer's bursts behind the direct ones, in frames.
//   orlavo-vm-sound-bursts RECORDING BURSTS
// RECORDING is raw interleaved 32-bit float at 48 kHz (arecord -t raw -f FLOAT_LE -c 4).
//
// A starved emulated machine can make the stream lose samples, which leaves gaps in a burst or
// makes it start late; a stream that fell behind as it started can stay later for a while. It
// never runs ahead of itself, so the lag printed is the smallest that two bursts share, on both
// channels. Every burst that came through whole must be the tone, loud and at its pitch.
// Exit status: 0 with the lag printed; 1 when a whole burst is not the tone; 3 when the
// recording tells no lag (the direct loop lost a burst, no burst came through whole on a
// channel, no two bursts agree). What was found goes to standard error.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <vector>

namespace {

constexpr int RATE = 48000;
constexpr int CHANNELS = 4;
// The bursts are 250 ms sines at -6 dB (amplitude 0.5, RMS 0.354) at 1 kHz, 0.75 s apart.
constexpr float LOUD = 0.1f; // a fifth of the amplitude: an onset is found within 2 samples
constexpr int BETWEEN_FRAMES = RATE / 10; // this long below LOUD: the burst is over
// A sine stays below LOUD for 3 samples about each zero crossing; longer is a gap.
constexpr int GAP_FRAMES = RATE / 2000;
constexpr int PAIR_FRAMES = RATE / 2; // longer than any lag: the largest delay and the stream's
constexpr int WINDOW_FRAMES = RATE / 5; // the part of each burst whose loudness and pitch count
constexpr double MIN_RMS = 0.3, MAX_RMS = 0.4;
constexpr double MIN_HZ = 980, MAX_HZ = 1020;

enum Status {
    OK = 0,
    NOT_THE_TONE = 1,
    NO_LAG = 3,
};

struct Burst
{
    long onset = 0; // frame
    long end = 0; // the last frame above LOUD
    int gaps = 0; // runs longer than GAP_FRAMES below LOUD within the burst
    double sum_sq = 0; // over the window
    int crossings = 0; // sign changes within the window

    bool whole() const { return gaps == 0 && end - onset >= WINDOW_FRAMES; }
    double rms() const { return std::sqrt(sum_sq / WINDOW_FRAMES); }
    double hz() const { return crossings / 2.0 * RATE / WINDOW_FRAMES; }
    bool of_the_tone() const
    {
        return rms() >= MIN_RMS && rms() <= MAX_RMS && hz() >= MIN_HZ && hz() <= MAX_HZ;
    }
};

std::vector<Burst> bursts_of(const std::vector<float> &samples, int channel)
{
    std::vector<Burst> bursts;
    const long frames = static_cast<long>(samples.size() / CHANNELS);
    long loud_at = -BETWEEN_FRAMES - 1;
    float prev = 0;
    for (long f = 0; f < frames; ++f) {
        const float x = samples[static_cast<size_t>(f * CHANNELS + channel)];
        if (std::fabs(x) > LOUD) {
            if (f - loud_at > BETWEEN_FRAMES)
                bursts.push_back({f, f});
            else if (f - loud_at > GAP_FRAMES)
                ++bursts.back().gaps;
            bursts.back().end = loud_at = f;
        }
        if (!bursts.empty() && f - bursts.back().onset < WINDOW_FRAMES) {
            Burst &b = bursts.back();
            b.sum_sq += double(x) * x;
            if ((x >= 0) != (prev >= 0))
                ++b.crossings;
        }
        prev = x;
    }
    return bursts;
}

void report(const Burst &b, int k, int c)
{
    std::fprintf(stderr,
                 "burst %d on channel %d at frame %ld: RMS %.3f, %.0f Hz, %d gaps, %ld ms\n", k + 1,
                 c + 1, b.onset, b.rms(), b.hz(), b.gaps, (b.end - b.onset) * 1000 / RATE);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: orlavo-vm-sound-bursts RECORDING BURSTS\n");
        return 2;
    }
    const int want = std::atoi(argv[2]);
    std::ifstream file(argv[1], std::ios::binary | std::ios::ate);
    if (!file) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    std::vector<float> samples(static_cast<size_t>(file.tellg()) / sizeof(float));
    file.seekg(0);
    file.read(reinterpret_cast<char *>(samples.data()),
              static_cast<std::streamsize>(samples.size() * sizeof(float)));

    std::vector<Burst> bursts[CHANNELS];
    for (int c = 0; c < CHANNELS; ++c)
        bursts[c] = bursts_of(samples, c);

    // The direct loop has the player's and the recorder's deep buffers: it holds every burst
    // whole. As the player's playback stops, the loopback driver may hand the capture one tick
    // of what its ring held before, a short burst after the last one, which is left out.
    for (int c = 2; c < CHANNELS; ++c) {
        const int n = static_cast<int>(bursts[c].size());
        if (n < want || n > want + 1) {
            std::fprintf(stderr, "the direct channel %d holds %d bursts, not %d\n", c + 1, n, want);
            return NO_LAG;
        }
        for (int k = 0; k < want; ++k) {
            const Burst &b = bursts[c][size_t(k)];
            if (!b.whole() || !b.of_the_tone()) {
                report(b, k, c);
                return NO_LAG;
            }
        }
    }

    // Each burst through the viewer is the first one on its channel from the direct burst's
    // onset on, within PAIR_FRAMES. Its lag counts when both channels agree on it.
    std::vector<long> lags;
    int whole[2] = {0, 0};
    int broken = 0;
    for (int k = 0; k < want; ++k) {
        std::optional<long> lag[2];
        for (int c = 0; c < 2; ++c) {
            const long direct = bursts[c + 2][size_t(k)].onset;
            const auto b = std::find_if(bursts[c].begin(), bursts[c].end(), [&](const Burst &b) {
                return b.onset >= direct && b.onset < direct + PAIR_FRAMES;
            });
            if (b == bursts[c].end()) {
                std::fprintf(stderr, "burst %d did not come through on channel %d\n", k + 1, c + 1);
                ++broken;
                continue;
            }
            report(*b, k, c);
            lag[c] = b->onset - direct;
            if (!b->whole()) {
                ++broken;
                continue;
            }
            if (!b->of_the_tone())
                return NOT_THE_TONE;
            ++whole[c];
        }
        if (lag[0] && lag[0] == lag[1])
            lags.push_back(*lag[0]);
    }
    if (broken > 0)
        std::fprintf(stderr, "%d of the %d bursts through the viewer came through broken\n", broken,
                     2 * want);
    if (whole[0] == 0 || whole[1] == 0) {
        std::fprintf(stderr, "no burst came through whole on one of the channels\n");
        return NO_LAG;
    }

    std::sort(lags.begin(), lags.end());
    for (size_t i = 1; i < lags.size(); ++i)
        if (lags[i] == lags[i - 1]) {
            std::printf("%ld\n", lags[i]);
            return OK;
        }
    std::fprintf(stderr, "no two bursts came through with the same lag\n");
    return NO_LAG;
}
