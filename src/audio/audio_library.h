#pragma once

#include <string>

// The process-wide hold on PortAudio. The first call initialises the library, after asking
// PipeWire for the stream's own block size (PIPEWIRE_LATENCY, unless the user set it: through
// PipeWire's ALSA plugin its default 1024-frame quantum would add 21 ms); the library is
// terminated at process exit unless a stream had to be abandoned. Later calls only return the first
// call's result.
//
// Any thread; in practice the GUI thread (device listing and stream start).
// Returns paNoError (0) when the library is usable, otherwise the error Pa_Initialize gave.
int audio_library_init();

// Records that a stream was left open for good because tearing it down would block (see
// AudioPipe). Terminating the library closes every open stream, so from then on the library is
// not terminated at exit: the system reclaims it with the process. GUI thread.
void audio_library_abandon_stream();
// How many streams were left that way in this process.
int audio_library_abandoned_streams();

// Records that a JACK server died under a stream: the library's JACK host keeps its dead client
// until the process ends, so no stream may be opened through it again. GUI thread.
void audio_library_jack_lost();
bool audio_library_jack_is_lost();

// PortAudio's text for an error code; for a host error, the host's own text follows in brackets.
std::string audio_error_text(int error);
