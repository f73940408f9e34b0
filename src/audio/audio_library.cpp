#include "audio_library.h"

#include "audio_format.h"

#include <portaudio.h>

#include <cstdlib>
#include <string>

namespace {

class Library
{
public:
    Library()
    {
#ifndef _WIN32
        const std::string latency = std::to_string(BLOCK) + "/" + std::to_string(SAMPLE_RATE);
        setenv("PIPEWIRE_LATENCY", latency.c_str(), 0);
#endif
        _error = Pa_Initialize();
    }
    ~Library()
    {
        if (_error == paNoError)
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
