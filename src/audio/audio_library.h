#pragma once

#include <string>

// The process-wide hold on PortAudio. A call initialises the library unless it is initialised,
// after asking PipeWire for the stream's own block size (PIPEWIRE_LATENCY, unless the user set it:
// through PipeWire's ALSA plugin its default 1024-frame quantum would add 21 ms). An
// initialisation that failed is not tried again. With a JACK server that does not answer,
// initialising waits on it for as long as it stays frozen: the program calls it on AudioWorker's
// thread only.
//
// Any thread, one at a time (the library itself is not thread-safe).
// Returns paNoError (0) when the library is usable, otherwise the error Pa_Initialize gave.
int audio_library_init();
// Terminates the library, unless a stream was abandoned (terminating would close it, and wait
// for it) or its JACK server went away; a later audio_library_init() initialises it again. With a
// frozen JACK server this waits as long as the server stays frozen, so AudioWorker calls it as its
// thread ends. Left initialised, the library is terminated at process exit, unless a thread or
// stream was abandoned.
void audio_library_terminate();

// Terminates and initialises the library again, so that it lists the devices and sound servers
// as they are now (PortAudio reads them only when it initialises), an initialisation that had
// failed included. Refused, leaving everything as it is, while a stream or a thread is abandoned:
// terminating would wait on them. The caller must hold no open stream. True when the library was
// initialised anew and is usable. Refused too once the JACK server the library joined has gone
// (audio_library_jack_is_lost).
bool audio_library_renew();

// Prepares the process for the sound libraries, once: they are kept off the console: ALSA's and
// JACK's reports are dropped, and so are PortAudio's own lines about failed host calls, which it
// prints on standard error (on glibc, standard error is replaced by a stream that drops those
// lines and passes the rest on). Done once, by the first initialisation at the latest; to be
// called early on the GUI thread, before other threads write to standard error. PIPEWIRE_LATENCY
// (see above) is set before main, once the library is linked in: changing the environment is
// safe only while no other thread reads it.
void audio_library_quiet_console();

// Records that a stream was left open for good because tearing it down would block (see
// AudioPipe). Terminating the library closes every open stream, so from then on the library is
// not terminated at exit: the system reclaims it with the process.
void audio_library_abandon_stream();
// How many streams were left that way in this process.
int audio_library_abandoned_streams();

// Records that a thread was left inside a library call that does not return (see AudioWorker):
// the library is then neither terminated nor torn down at exit.
void audio_library_abandon_thread();

// Records that a JACK server died under a stream: the library's JACK host keeps its dead client
// until the process ends, so no stream may be opened through it again. The same is recorded by
// itself when the JACK server that the library joined goes away, stream or not; the library is
// then never terminated again (closing that dead client would end the process).
void audio_library_jack_lost();
bool audio_library_jack_is_lost();

// The French sentence for a library error code, the library's own text (and, for a host error,
// the host's) in brackets after it.
std::string audio_error_text(int error);
