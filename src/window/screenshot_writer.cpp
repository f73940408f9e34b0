#include "screenshot_writer.h"

#include "capture/yuv_decode.h"

#include <QMetaObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace {

std::atomic<int> g_abandoned {0};

struct Job
{
    CardFrame frame;
    QString folder;
    QString name;
};

} // namespace

// Everything the thread touches. Outcomes pass through this lock, not only Qt's event queue: the
// race checker sees it order the thread's writes before the GUI thread's reads, which Qt's own
// futexes hide from it.
struct ScreenshotWriter::Shared
{
    ShotStore store;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Job> queue;
    int unfinished = 0; // shots queued or being written
    bool ending = false; // the thread ends once the queue is empty
    ScreenshotWriter *owner = nullptr; // told of outcomes; null once it is gone or gave up
    std::deque<ShotOutcome> done;
};

namespace {

ShotOutcome write_one(const ShotStore &store, const Job &job)
{
    ShotOutcome outcome {job.folder, QString(), ShotProblem::None};
    // A card's YUV frame is decoded here, off the GUI thread, as the display pass decodes it.
    if (const std::optional<QByteArray> png = encode_png(decode_frame(job.frame))) {
        ShotProblem why = ShotProblem::Other;
        QString where = job.folder;
        if (const std::optional<QString> written
            = store(job.folder, job.name, *png, &why, &where)) {
            outcome.name = *written;
        } else {
            outcome.problem = why;
            outcome.folder = where;
        }
    } else {
        outcome.problem = ShotProblem::Encoder;
    }
    return outcome;
}

} // namespace

ScreenshotWriter::ScreenshotWriter(ShotStore store, QObject *parent)
    : QObject(parent), _shared(std::make_shared<Shared>())
{
    _shared->store = std::move(store);
    _shared->owner = this;
}

ScreenshotWriter::~ScreenshotWriter()
{
    finish(DESTROY_WAIT_MS);
}

void ScreenshotWriter::take(const CardFrame &frame, const QString &folder, const QString &name)
{
    if (_gave_up)
        return;
    {
        const std::lock_guard hold(_shared->lock);
        _shared->queue.push_back({frame, folder, name});
        ++_shared->unfinished;
    }
    _shared->changed.notify_all();
    if (_thread.joinable())
        return;
    // One thread: shots are written in the order taken, and an encoding never competes with
    // another for the cores the picture needs.
    _thread = std::thread([s = _shared] {
        std::unique_lock hold(s->lock);
        for (;;) {
            s->changed.wait(hold, [&] { return s->ending || !s->queue.empty(); });
            if (s->queue.empty())
                return;
            ShotOutcome outcome;
            {
                const Job job = std::move(s->queue.front());
                s->queue.pop_front();
                hold.unlock();
                outcome = write_one(s->store, job);
            } // the frame is let go before the shot counts as written
            hold.lock();
            if (s->owner) {
                s->done.push_back(std::move(outcome));
                // Queued to the writer's own thread, the GUI thread; dropped if the writer goes
                // before it is delivered.
                QMetaObject::invokeMethod(s->owner, "_deliver", Qt::QueuedConnection);
            }
            --s->unfinished;
            s->changed.notify_all();
        }
    });
}

void ScreenshotWriter::_deliver()
{
    std::deque<ShotOutcome> done;
    {
        const std::lock_guard hold(_shared->lock);
        done.swap(_shared->done);
    }
    for (const ShotOutcome &outcome : done)
        emit written(outcome);
}

bool ScreenshotWriter::wait(int ms)
{
    std::unique_lock hold(_shared->lock);
    return _shared->changed.wait_for(hold, std::chrono::milliseconds(ms),
                                     [this] { return _shared->unfinished == 0; });
}

bool ScreenshotWriter::finish(int ms)
{
    if (_gave_up)
        return false; // waited for once already
    bool all_written = true;
    {
        std::unique_lock hold(_shared->lock);
        all_written = _shared->changed.wait_for(hold, std::chrono::milliseconds(ms),
                                                [this] { return _shared->unfinished == 0; });
        _shared->ending = true;
        if (!all_written) {
            _shared->unfinished -= int(_shared->queue.size());
            _shared->queue.clear();
            _shared->owner = nullptr;
        }
    }
    _shared->changed.notify_all();
    if (!_thread.joinable())
        return all_written;
    if (all_written) {
        // Idle: it ends at once, and a later take() starts another.
        _thread.join();
        const std::lock_guard hold(_shared->lock);
        _shared->ending = false;
        return true;
    }
    _thread.detach();
    _gave_up = true;
    g_abandoned.fetch_add(1);
    return false;
}

int ScreenshotWriter::abandoned_count()
{
    return g_abandoned.load();
}
