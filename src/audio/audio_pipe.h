#pragma once

#include "audio_format.h"
#include "delay_line.h"

#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>

struct PaStreamCallbackTimeInfo;

// Why a start failed, in French, for the panel's warning line. A PortAudio error keeps its own
// text after the French one.
class AudioError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The sound pass-through: a full-duplex PortAudio stream that plays the capture card's stereo
// input on an output device, through a delay line of whole blocks, a gain and a level reading.
// On Windows it first asks WASAPI for exclusive mode with BLOCK_EXCLUSIVE-frame blocks, then
// falls back to a shared stream of BLOCK frames.
//
// Owned by the main window. Threads: start(), stop() and the destructor run on the GUI thread,
// which also writes `volume`, `delay_ms` and `muted` and reads `level` and `exclusive`.
// _callback() runs on the audio library's thread; it reads the three settings, writes `level`,
// and owns the delay line while the stream runs. It never allocates, locks or waits: the line's
// ring is sized before the stream starts, for MAX_DELAY_MS with blocks of BLOCK frames.
class AudioPipe
{
public:
    // Delay-line ring: the panel's largest delay plus the slack of two shared-mode blocks.
    static constexpr int LINE_FRAMES
        = DelayLine::frames_needed(MAX_DELAY_MS * SAMPLE_RATE / 1000, BLOCK);

    AudioPipe();
    ~AudioPipe();
    AudioPipe(const AudioPipe &) = delete;
    AudioPipe &operator=(const AudioPipe &) = delete;

    // Opens and starts the stream on the given audio library device indices (no value: the
    // library's default input or output), after stopping a running one and emptying the delay
    // line. Throws AudioError with the reason when the library is unavailable or no attempt
    // could be opened and started; the pipe is then stopped.
    void start(std::optional<int> in_index = std::nullopt,
               std::optional<int> out_index = std::nullopt);
    // Stops and closes the stream, waiting for the callback's last return; errors are ignored
    // since the stream is released either way. `exclusive` is kept.
    void stop();
    bool running() const { return _stream != nullptr; }

    // The stream's callback, public so that it can be driven with synthetic blocks. `indata`
    // and `outdata` hold `frames` interleaved stereo float frames; timing and status flags are
    // not used. Returns paContinue.
    int _callback(const void *indata, void *outdata, unsigned long frames,
                  const PaStreamCallbackTimeInfo *time_info, unsigned long status);

    std::atomic<double> volume {1.0}; // gain, 0 … 1.5; no clipping is applied
    std::atomic<int> delay_ms {0}; // added delay, 0 … MAX_DELAY_MS
    std::atomic<bool> muted {false}; // output silenced, the delay line keeps running
    std::atomic<double> level {0.0}; // RMS of the last output block, after gain
    bool exclusive = false; // the last successful start used WASAPI exclusive mode

    static_assert(std::atomic<double>::is_always_lock_free);
    static_assert(std::atomic<int>::is_always_lock_free);
    static_assert(std::atomic<bool>::is_always_lock_free);

private:
    void *_stream = nullptr; // PaStream
    DelayLine _line;
};

// French texts of start failures; the PortAudio text follows after " : ".
inline constexpr const char *AUDIO_LIBRARY_MISSING = "Bibliothèque audio absente";
inline constexpr const char *AUDIO_OPEN_FAILED = "Impossible d'ouvrir le flux audio";
inline constexpr const char *AUDIO_START_FAILED = "Impossible de démarrer le flux audio";
