#pragma once

#include "audio_devices.h"
#include "sound_marks.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

class AudioPipe;

// Runs every audio library call that can wait on a sound server on a thread of its own: the
// library's initialisation and the device listing (which join a JACK server), and the pipe's
// start, stop and failure watch. A frozen or silent server can hold such a call for minutes;
// the owner's thread only posts requests and reads the latest report, and never waits on it.
//
// Requests go into a one-slot mailbox: the latest wins, so a start asked while an earlier one is
// still opening replaces whatever had not begun, and only the answer to the latest request is
// reported. Once the listing is done the thread also watches the running stream (failure(), about
// every WATCH) and reports when the reason changes. As it ends, it stops the stream and
// terminates the library (the next worker initialises it again).
//
// While the stream asked for does not run (its start failed, or it died and was released), the
// thread reads the devices again about every RELIST: the library is initialised anew (refused
// while a stream or thread is abandoned, see audio_library_renew), so that a device plugged back
// in or a sound server started later is found. A reading that differs from the last is published
// (devices_version() grows) and the owner asks again by the devices' new indices; one that does
// not tries the last request again quietly, its report published only when its answer differs.
// A stream that runs is never touched by this: PortAudio cannot read its devices again without
// closing every stream, so devices that come while sound plays are found once it stops. Save
// one: a stream whose output stands in for a chosen one that is missing (start's `stand_in`).
// While it plays, the thread looks at the machine's sound devices about every RELIST through
// `marks` (on Linux the nodes of /dev/snd: a card plugged in adds its own), a look that leaves
// the library alone; when they change, it stops the stream, reads the devices again and
// publishes them if they differ (the report says Idle until the owner asks again, which it does
// after any reading while it stands in), or opens the same stream again if they do not.
//
// Owned by the main window; every public function is for its thread (the GUI thread) except that
// `notify`, given at construction, is called on the worker's thread after each new report or
// listing, with the worker's lock held (so that none comes once shutdown has begun): it must only
// post, never block or call back into the worker (the window posts an event). The pipe is shared
// with the thread, which keeps it alive if it has to be abandoned.
class AudioWorker
{
public:
    // How often the running stream is looked at for a failure.
    static constexpr std::chrono::milliseconds WATCH {100};
    // The longest shutdown() waits for the thread by default: stopping a live stream takes a
    // few tens of milliseconds, stopping a dead one AudioPipe::STOP_WAIT.
    static constexpr std::chrono::milliseconds SHUTDOWN_WAIT {1000};
    // How often the devices are read again while the stream asked for does not run.
    static constexpr std::chrono::milliseconds RELIST {1500};

    enum class Phase {
        Listing, // the library is being initialised and the devices listed
        Idle, // no stream, none asked for
        Opening, // a start was asked and has not answered yet
        Playing, // the stream runs; `error` says why it no longer plays, if it does not
        Failed, // the start failed; `error` says why
    };

    struct Report
    {
        Phase phase = Phase::Listing;
        bool exclusive = false; // Playing: WASAPI exclusive mode
        int rate = 0; // Playing: frames per second
        std::string error; // French; see Phase
        std::string notice; // Playing: a side moved to match the other, in French, or empty

        bool operator==(const Report &) const = default;
    };

    // What `marks` tells of the machine's sound devices changes when they do; it is called on the
    // worker's thread, and must neither wait long nor call the library.
    AudioWorker(std::shared_ptr<AudioPipe> pipe, std::function<void()> notify = {},
                std::chrono::milliseconds relist = RELIST,
                std::function<std::string()> marks = machine_sound_marks);
    // shutdown(SHUTDOWN_WAIT) unless done.
    ~AudioWorker();
    AudioWorker(const AudioWorker &) = delete;
    AudioWorker &operator=(const AudioWorker &) = delete;

    // The library's device lists, once the listing has been done.
    std::optional<AudioDeviceLists> devices() const;
    // 0 until the first listing, then one more at each reading that changed the lists.
    int devices_version() const;
    // Waits up to `wait` for the listing; what devices() then gives.
    std::optional<AudioDeviceLists> wait_for_devices(std::chrono::milliseconds wait) const;

    // Asks for the stream on these devices (no value: the default), replacing any request that
    // has not begun. The report says Opening at once. `stand_in`: the output plays in place of a
    // chosen one that is missing, and the devices are watched for its return (see above).
    void start(std::optional<int> in, std::optional<int> out, bool stand_in = false);
    // Asks for the stream to stop; the report says Idle once it has.
    void stop();
    Report report() const;

    // Asks the thread to stop the stream and end, without waiting; shutdown() then waits.
    void begin_shutdown();
    // Ends the thread: asks it to stop the stream and waits until `deadline`. When the thread is
    // still inside a library call then, it is abandoned: it keeps the pipe, calls `notify` no
    // more, stops what it opened and ends by itself if the call ever returns, and the library is
    // not torn down at exit (audio_library_abandon_thread). True when the thread ended in time.
    // Later calls return the first one's answer.
    bool shutdown(std::chrono::steady_clock::time_point deadline);
    bool shutdown(std::chrono::milliseconds wait = SHUTDOWN_WAIT)
    {
        return shutdown(std::chrono::steady_clock::now() + wait);
    }

    // Worker threads abandoned by shutdown() that have not ended yet, in this process. While one
    // remains, the process must leave without tearing down the libraries around it.
    static int stuck_threads();

private:
    struct Shared;
    std::shared_ptr<Shared> _shared;
    std::thread _thread;
    std::optional<bool> _ended; // shutdown()'s answer
};
