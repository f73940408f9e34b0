#pragma once

#include <string>

// The process-wide hold on PortAudio. The first call initialises the library, after asking
// PipeWire for the stream's own block size (PIPEWIRE_LATENCY, unless the user set it: through
// PipeWire's ALSA plugin its default 1024-frame quantum would add 21 ms); the library is
// terminated at process exit. Later calls only return the first call's result.
//
// Any thread; in practice the GUI thread (device listing and stream start).
// Returns paNoError (0) when the library is usable, otherwise the error Pa_Initialize gave.
int audio_library_init();

// PortAudio's text for an error code; for a host error, the host's own text follows in brackets.
std::string audio_error_text(int error);
