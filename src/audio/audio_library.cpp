#include "audio_library.h"

#include "audio_format.h"
#include "audio_messages.h"

#include <portaudio.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#ifdef __linux__
#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <unistd.h>
#endif

namespace {

std::atomic<int> abandoned {0};
std::atomic<int> abandoned_threads {0};
std::atomic<bool> jack_lost {false};

#ifdef __linux__
// ALSA reports every device it fails to probe on standard error; the program shows failures
// through its own interface instead, so those reports are dropped.
// The same for the JACK client library, which explains at length that no JACK server runs.
void quiet_alsa(const char *, int, const char *, int, const char *, ...) { }
void quiet_jack(const char *) { }
#endif

#if defined(__linux__) && defined(__GLIBC__)
// PortAudio writes the host calls that fail ("Expression '…' failed in '…', line: …") straight
// to standard error, and the Debian build exports no hook to send them elsewhere. So standard
// error becomes a line-buffered stream that drops exactly those lines and passes every other
// write on to the same descriptor; a line reaches it whole, since PortAudio flushes each one.
ssize_t filtered_write(void *, const char *buffer, size_t size)
{
    const std::string_view text(buffer, size);
    if (text.starts_with("Expression '") && text.find("' failed in '") != std::string_view::npos)
        return static_cast<ssize_t>(size);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(STDERR_FILENO, buffer + done, size - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(size);
}

void filter_stderr()
{
    cookie_io_functions_t io {};
    io.write = filtered_write;
    FILE *filtered = fopencookie(nullptr, "w", io);
    if (!filtered)
        return;
    std::setvbuf(filtered, nullptr, _IOLBF, 4096);
    std::fflush(stderr);
    // glibc lets a program replace its standard streams; every library sees the new one.
    stderr = filtered;
}
#endif

#ifdef __linux__
// PortAudio's JACK host keeps a client on the server it joined, and terminating the library
// closes it: once that server has gone, closing fails and Debian's PortAudio asserts on it,
// which ends the process. A client of our own on the same server is told when it goes; from
// then on the library is never terminated.
jack_client_t *jack_watch = nullptr; // under Library::mutex

void jack_gone(void *)
{
    jack_lost.store(true);
}

void watch_jack()
{
    if (jack_watch || Pa_HostApiTypeIdToHostApiIndex(paJACK) < 0)
        return;
    jack_status_t status {};
    jack_watch = jack_client_open("Orlavo-watch", JackNoStartServer, &status);
    if (!jack_watch)
        return;
    jack_on_shutdown(jack_watch, jack_gone, nullptr);
    jack_activate(jack_watch);
}

void unwatch_jack()
{
    // A client whose server went is left as it is, like the library's own.
    if (jack_watch && !jack_lost.load())
        jack_client_close(jack_watch);
    jack_watch = nullptr;
}
#else
void watch_jack() { }
void unwatch_jack() { }
#endif

// Whether terminating the library now would wait or end the process.
bool terminating_is_unsafe()
{
    return abandoned.load() > 0 || abandoned_threads.load() > 0 || jack_lost.load();
}

// The library's state, one initialisation at a time. The mutex is held across Pa_Initialize,
// which can wait on a frozen JACK server: only worker threads call it in the program.
struct Library
{
    std::mutex mutex;
    bool initialised = false;
    std::optional<PaError> failed; // why initialising failed; not tried again

    ~Library()
    {
        // At exit, unless the owner terminated it (AudioWorker does) or it must stay.
        if (initialised && !terminating_is_unsafe()) {
            unwatch_jack();
            Pa_Terminate();
        }
    }
};

Library &library()
{
    static Library instance;
    return instance;
}

#ifndef _WIN32
// PipeWire is asked for the stream's block size while the program's image loads, before main:
// changing the environment while another thread reads it can read freed memory, and only then is
// no other thread certain not to (Qt's own read it, and so does a test runner's watchdog at each
// test's start; on the GUI thread, setting it crashed one in getenv).
[[maybe_unused]] const bool pipewire_block_asked = [] {
    const std::string latency = std::to_string(BLOCK) + "/" + std::to_string(SAMPLE_RATE);
    return setenv("PIPEWIRE_LATENCY", latency.c_str(), 0) == 0;
}();
#endif

} // namespace

int audio_library_init()
{
    Library &l = library();
    std::lock_guard lock(l.mutex);
    if (l.initialised)
        return paNoError;
    if (l.failed)
        return *l.failed;
    audio_library_quiet_console();
    const PaError error = Pa_Initialize();
    if (error == paNoError) {
        l.initialised = true;
        watch_jack();
    } else
        l.failed = error;
    return error;
}

void audio_library_terminate()
{
    Library &l = library();
    std::lock_guard lock(l.mutex);
    // Terminating closes every open stream, an abandoned one too, which would block.
    if (!l.initialised || abandoned.load() > 0 || jack_lost.load())
        return;
    unwatch_jack();
    Pa_Terminate();
    l.initialised = false;
}

bool audio_library_renew()
{
    Library &l = library();
    {
        std::lock_guard lock(l.mutex);
        if (terminating_is_unsafe())
            return false;
        if (l.initialised) {
            unwatch_jack();
            Pa_Terminate();
        }
        l.initialised = false;
        l.failed.reset();
    }
    return audio_library_init() == paNoError;
}

void audio_library_quiet_console()
{
    static std::once_flag once;
    std::call_once(once, [] {
#ifdef __linux__
        snd_lib_error_set_handler(quiet_alsa);
        jack_set_error_function(quiet_jack);
        jack_set_info_function(quiet_jack);
#endif
#if defined(__linux__) && defined(__GLIBC__)
        filter_stderr();
#endif
    });
}

void audio_library_abandon_stream()
{
    abandoned.fetch_add(1);
}

void audio_library_abandon_thread()
{
    abandoned_threads.fetch_add(1);
}

int audio_library_abandoned_streams()
{
    return abandoned.load();
}

void audio_library_jack_lost()
{
    jack_lost.store(true);
}

bool audio_library_jack_is_lost()
{
    return jack_lost.load();
}

std::string audio_error_text(int error)
{
    std::string host_text;
    if (error == paUnanticipatedHostError) {
        const PaHostErrorInfo *host = Pa_GetLastHostErrorInfo();
        if (host && host->errorText)
            host_text = host->errorText;
    }
    return audio_error_sentence(error, Pa_GetErrorText(error), host_text);
}
