#include "audio_library.h"

#include "audio_format.h"

#include <portaudio.h>

#include <atomic>
#include <cstdlib>
#include <string>

#ifdef __linux__
#include <alsa/asoundlib.h>
#include <jack/jack.h>
#endif

namespace {

std::atomic<int> abandoned {0};
std::atomic<bool> jack_lost {false};

#ifdef __linux__
// ALSA reports every device it fails to probe on standard error; the program shows failures
// through its own interface instead, so those reports are dropped.
// The same for the JACK client library, which explains at length that no JACK server runs.
void quiet_alsa(const char *, int, const char *, int, const char *, ...) { }
void quiet_jack(const char *) { }
#endif

class Library
{
public:
    Library()
    {
#ifndef _WIN32
        const std::string latency = std::to_string(BLOCK) + "/" + std::to_string(SAMPLE_RATE);
        setenv("PIPEWIRE_LATENCY", latency.c_str(), 0);
#endif
#ifdef __linux__
        snd_lib_error_set_handler(quiet_alsa);
        jack_set_error_function(quiet_jack);
        jack_set_info_function(quiet_jack);
#endif
        _error = Pa_Initialize();
    }
    ~Library()
    {
        if (_error == paNoError && abandoned.load() == 0)
            Pa_Terminate();
    }
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;

    int error() const
    {
        return _error;
    }

private:
    PaError _error;
};

} // namespace

int audio_library_init()
{
    static Library library;
    return library.error();
}

void audio_library_abandon_stream()
{
    abandoned.fetch_add(1);
}

void audio_library_jack_lost()
{
    jack_lost.store(true);
}

bool audio_library_jack_is_lost()
{
    return jack_lost.load();
}

int audio_library_abandoned_streams()
{
    return abandoned.load();
}

std::string audio_error_text(int error)
{
    std::string text = Pa_GetErrorText(error);
    if (error == paUnanticipatedHostError) {
        const PaHostErrorInfo *host = Pa_GetLastHostErrorInfo();
        if (host && host->errorText && host->errorText[0])
            text += std::string(" (") + host->errorText + ")";
    }
    return text;
}
