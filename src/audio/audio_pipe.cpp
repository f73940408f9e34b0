#include "audio_pipe.h"

#include "audio_library.h"
#include "wasapi_exclusive.h"

#include <portaudio.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

int pa_callback(const void *indata, void *outdata, unsigned long frames,
                const PaStreamCallbackTimeInfo *time_info, PaStreamCallbackFlags status, void *pipe)
{
    return static_cast<AudioPipe *>(pipe)->_callback(indata, outdata, frames, time_info, status);
}

std::string failure(const char *what, int error)
{
    return std::string(what) + " : " + audio_error_text(error);
}

} // namespace

AudioPipe::AudioPipe()
{
    _line.reserve(LINE_FRAMES);
}

AudioPipe::~AudioPipe()
{
    stop();
}

void AudioPipe::start(std::optional<int> in_index, std::optional<int> out_index)
{
    if (const int error = audio_library_init(); error != paNoError)
        throw AudioError(failure(AUDIO_LIBRARY_MISSING, error));

    stop();
    // The callback is not running, so the line is ours to size and empty.
    _line.reserve(LINE_FRAMES);

    struct Attempt
    {
        unsigned long frames;
        void *host_info;
        bool exclusive;
    };
    std::optional<ExclusiveSettings> settings = _exclusive_settings();
    Attempt attempts[2];
    int count = 0;
    if (settings)
        attempts[count++] = {BLOCK_EXCLUSIVE, &*settings, true};
    attempts[count++] = {BLOCK, nullptr, false};

    const PaDeviceIndex in = in_index.value_or(Pa_GetDefaultInputDevice());
    const PaDeviceIndex out = out_index.value_or(Pa_GetDefaultOutputDevice());
    // No information for an index the library does not know (or for no default device): the
    // open then fails with PortAudio's own reason instead of reading through a null pointer.
    const PaDeviceInfo *in_info = Pa_GetDeviceInfo(in);
    const PaDeviceInfo *out_info = Pa_GetDeviceInfo(out);

    std::string last;
    for (int i = 0; i < count; ++i) {
        const Attempt &a = attempts[i];
        const PaStreamParameters in_params {
            in, CHANNELS, paFloat32, in_info ? in_info->defaultLowInputLatency : 0.0, a.host_info};
        const PaStreamParameters out_params {out, CHANNELS, paFloat32,
                                             out_info ? out_info->defaultLowOutputLatency : 0.0,
                                             a.host_info};
        PaStream *stream = nullptr;
        PaError error = Pa_OpenStream(&stream, &in_params, &out_params, SAMPLE_RATE, a.frames,
                                      paNoFlag, pa_callback, this);
        if (error != paNoError) {
            last = failure(AUDIO_OPEN_FAILED, error);
            continue;
        }
        error = Pa_StartStream(stream);
        if (error != paNoError) {
            last = failure(AUDIO_START_FAILED, error);
            Pa_CloseStream(stream);
            continue;
        }
        _stream = stream;
        exclusive = a.exclusive;
        return;
    }
    throw AudioError(last);
}

void AudioPipe::stop()
{
    if (!_stream)
        return;
    Pa_StopStream(_stream);
    Pa_CloseStream(_stream);
    _stream = nullptr;
}

int AudioPipe::_callback(const void *indata, void *outdata, unsigned long frames,
                         const PaStreamCallbackTimeInfo *, unsigned long)
{
    if (frames == 0 || frames > INT_MAX / CHANNELS)
        return paContinue;
    const int n = static_cast<int>(frames);
    auto *out = static_cast<float *>(outdata);

    // The line holds any target to what it can serve; only the int range needs care here.
    const long long wanted
        = static_cast<long long>(delay_ms.load(std::memory_order_relaxed)) * SAMPLE_RATE / 1000;
    const int target = static_cast<int>(std::clamp<long long>(wanted, 0, INT_MAX));
    _line.process(static_cast<const float *>(indata), out, n, target);

    const float gain = muted.load(std::memory_order_relaxed)
        ? 0.0f
        : static_cast<float>(volume.load(std::memory_order_relaxed));
    const int samples = n * CHANNELS;
    double sum = 0.0;
    for (int i = 0; i < samples; ++i) {
        out[i] *= gain;
        sum += static_cast<double>(out[i]) * out[i];
    }
    level.store(std::sqrt(sum / samples), std::memory_order_relaxed);
    return paContinue;
}
