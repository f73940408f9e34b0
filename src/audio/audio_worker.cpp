#include "audio_worker.h"

#include "audio_library.h"
#include "audio_pipe.h"

#include <condition_variable>
#include <exception>
#include <mutex>

namespace {

std::atomic<int> stuck {0};

AudioWorker::Report in_phase(AudioWorker::Phase phase)
{
    AudioWorker::Report r;
    r.phase = phase;
    return r;
}

} // namespace

struct AudioWorker::Shared
{
    struct Request
    {
        bool start = false; // false: stop
        std::optional<int> in;
        std::optional<int> out;
        bool stand_in = false; // the output plays in place of a missing one
    };

    using clock = std::chrono::steady_clock;

    explicit Shared(std::shared_ptr<AudioPipe> p, std::function<void()> n,
                    std::chrono::milliseconds r, std::function<std::string()> m)
        : pipe(std::move(p)), relist(r), marks(std::move(m)), notify(std::move(n))
    { }

    // Under the lock: the new report, and the owner told.
    void publish(const Report &r)
    {
        report = r;
        if (notify)
            notify();
    }

    // Without the lock: the stream on those devices, and what came of it.
    Report open(const Request &r)
    {
        try {
            pipe->start(r.in, r.out);
            return {Phase::Playing, pipe->exclusive, pipe->rate(), {}, pipe->notice()};
        } catch (const std::exception &e) {
            return {Phase::Failed, false, 0, e.what(), {}};
        }
    }

    void run();
    // Under the lock, which it lets go meanwhile: the devices read again, and the last request
    // tried again if they are as they were when it was made.
    void read_again(std::unique_lock<std::mutex> &lock);
    // Under the lock, which it lets go meanwhile, with a stand-in stream playing: the devices
    // read again if the machine's have changed since the last look.
    void look_for_the_missing(std::unique_lock<std::mutex> &lock);

    const std::shared_ptr<AudioPipe> pipe;
    const std::chrono::milliseconds relist;
    const std::function<std::string()> marks;
    std::mutex mutex;
    std::condition_variable wake; // a request or the end, for the thread
    std::condition_variable changed; // the listing or the thread's end, for the owner
    std::function<void()> notify;
    std::optional<Request> pending;
    std::optional<AudioDeviceLists> devices;
    int version = 0; // of `devices`
    Report report;
    bool quit = false;
    bool ended = false;
    bool abandoned = false;

    // The thread's own.
    std::optional<Request> wanted; // the last start asked, until a stop
    int wanted_version = 0; // the listing its indices belong to
    clock::time_point next_reading {};
    std::string seen_marks; // what `marks` told at the last look
};

void AudioWorker::Shared::look_for_the_missing(std::unique_lock<std::mutex> &lock)
{
    next_reading = clock::now() + relist;
    lock.unlock();
    std::string now = marks ? marks() : std::string();
    lock.lock();
    if (pending || quit || now == seen_marks)
        return;
    seen_marks = std::move(now);
    // PortAudio reads the devices only when it starts anew, under no stream.
    lock.unlock();
    pipe->stop();
    lock.lock();
    if (pending || quit)
        return;
    report = in_phase(Phase::Idle);
    read_again(lock);
}

void AudioWorker::Shared::read_again(std::unique_lock<std::mutex> &lock)
{
    next_reading = clock::now() + relist;
    lock.unlock();
    std::optional<AudioDeviceLists> fresh;
    // The pipe holds no stream here: the library may be torn down under nothing.
    if (audio_library_renew())
        fresh = list_audio_devices();
    lock.lock();
    if (pending || quit)
        return;
    if (fresh && fresh != devices) {
        devices = std::move(fresh);
        ++version;
        changed.notify_all();
        // The indices may stand for other devices now: the owner asks again by name.
        if (notify)
            notify();
        return;
    }
    if (!wanted || wanted_version != version)
        return;
    const Request r = *wanted;
    lock.unlock();
    const Report answer = open(r);
    lock.lock();
    if (!pending && !quit && answer != report)
        publish(answer);
}

void AudioWorker::Shared::run()
{
    // The first library call: with a frozen JACK server this is where the thread waits.
    AudioDeviceLists lists = list_audio_devices();
    std::string first_marks = marks ? marks() : std::string();
    std::unique_lock lock(mutex);
    seen_marks = std::move(first_marks);
    devices = std::move(lists);
    version = 1;
    changed.notify_all();
    if (report.phase == Phase::Listing)
        publish(in_phase(Phase::Idle));
    else if (notify)
        notify();

    while (true) {
        wake.wait_for(lock, WATCH, [this] { return quit || pending; });
        if (quit)
            break;
        if (pending) {
            const Request r = *pending;
            pending.reset();
            wanted = r.start ? std::optional<Request>(r) : std::nullopt;
            wanted_version = version;
            lock.unlock();
            Report answer;
            if (r.start) {
                answer = open(r);
            } else {
                pipe->stop();
                answer = in_phase(Phase::Idle);
            }
            lock.lock();
            next_reading = clock::now() + relist;
            // A newer request already says Opening, and its own answer follows.
            if (!pending && !quit)
                publish(answer);
            continue;
        }
        if (report.phase == Phase::Playing) {
            lock.unlock();
            const std::string error = pipe->failure().value_or(std::string());
            // A stream that ended under us is let go (closed, or abandoned when that would
            // wait), so that the devices can be read again and the stream opened anew.
            const bool dead = pipe->dead();
            if (dead)
                pipe->stop();
            lock.lock();
            if (!pending && !quit && report.phase == Phase::Playing
                && (dead || report.error != error)) {
                Report r = dead ? in_phase(Phase::Failed) : report;
                r.error = error;
                publish(r);
            }
            if (dead)
                next_reading = clock::now();
            else if (report.phase == Phase::Playing && wanted && wanted->stand_in
                     && clock::now() >= next_reading)
                look_for_the_missing(lock);
            continue;
        }
        if (report.phase == Phase::Failed && wanted && clock::now() >= next_reading)
            read_again(lock);
    }
    lock.unlock();
    // Returns within about AudioPipe::STOP_WAIT whatever the stream's state; the library's
    // termination, on a frozen JACK server, waits for it, and the thread is then abandoned.
    pipe->stop();
    audio_library_terminate();
    lock.lock();
    ended = true;
    if (abandoned)
        stuck.fetch_sub(1);
    changed.notify_all();
}

AudioWorker::AudioWorker(std::shared_ptr<AudioPipe> pipe, std::function<void()> notify,
                         std::chrono::milliseconds relist, std::function<std::string()> marks)
    : _shared(
        std::make_shared<Shared>(std::move(pipe), std::move(notify), relist, std::move(marks)))
{
    // Before the thread exists, so that no other thread of ours is writing to standard error.
    audio_library_quiet_console();
    _thread = std::thread([shared = _shared] { shared->run(); });
}

AudioWorker::~AudioWorker()
{
    if (!_ended)
        shutdown();
}

std::optional<AudioDeviceLists> AudioWorker::devices() const
{
    std::lock_guard lock(_shared->mutex);
    return _shared->devices;
}

int AudioWorker::devices_version() const
{
    std::lock_guard lock(_shared->mutex);
    return _shared->version;
}

std::optional<AudioDeviceLists> AudioWorker::wait_for_devices(std::chrono::milliseconds wait) const
{
    std::unique_lock lock(_shared->mutex);
    _shared->changed.wait_for(lock, wait, [this] { return _shared->devices.has_value(); });
    return _shared->devices;
}

void AudioWorker::start(std::optional<int> in, std::optional<int> out, bool stand_in)
{
    std::lock_guard lock(_shared->mutex);
    _shared->pending = Shared::Request {true, in, out, stand_in};
    _shared->report = in_phase(Phase::Opening);
    _shared->wake.notify_one();
}

void AudioWorker::stop()
{
    std::lock_guard lock(_shared->mutex);
    _shared->pending = Shared::Request {false, std::nullopt, std::nullopt, false};
    _shared->wake.notify_one();
}

AudioWorker::Report AudioWorker::report() const
{
    std::lock_guard lock(_shared->mutex);
    return _shared->report;
}

void AudioWorker::begin_shutdown()
{
    std::lock_guard lock(_shared->mutex);
    _shared->quit = true;
    _shared->notify = nullptr;
    _shared->wake.notify_one();
}

bool AudioWorker::shutdown(std::chrono::steady_clock::time_point deadline)
{
    if (_ended)
        return *_ended;
    begin_shutdown();
    {
        std::unique_lock lock(_shared->mutex);
        _shared->changed.wait_until(lock, deadline, [this] { return _shared->ended; });
        _ended = _shared->ended;
        if (!_shared->ended) {
            _shared->abandoned = true;
            stuck.fetch_add(1);
            audio_library_abandon_thread();
        }
    }
    if (*_ended)
        _thread.join();
    else
        _thread.detach();
    return *_ended;
}

int AudioWorker::stuck_threads()
{
    return stuck.load();
}
