#pragma once

#include <optional>

#ifdef _WIN32
#if !__has_include(<pa_win_wasapi.h>)
// Without it the program would quietly lose exclusive mode, its lowest-latency path.
#error "PortAudio's pa_win_wasapi.h is needed on Windows"
#endif
#include <pa_win_wasapi.h>
#define ORLAVO_HAS_WASAPI 1
using ExclusiveSettings = PaWasapiStreamInfo;
#else
// Never produced: there is no exclusive mode to ask for.
struct ExclusiveSettings
{
};
#endif

// The WASAPI host-specific stream information that asks for exclusive mode
// (paWinWasapiExclusive), to be given on both sides of the stream. Nothing when the audio
// library is unavailable, the system is not Windows, or the library has no WASAPI host API.
// Qt-free, so that the cross compiler checks it. GUI thread.
std::optional<ExclusiveSettings> _exclusive_settings();
