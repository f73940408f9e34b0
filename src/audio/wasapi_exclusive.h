#pragma once

#include <optional>

#if defined(_WIN32) && __has_include(<pa_win_wasapi.h>)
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
// library is unavailable, the system is not Windows, or the library was built without WASAPI.
// Qt-free, so that the cross compiler checks it. GUI thread.
std::optional<ExclusiveSettings> _exclusive_settings();
