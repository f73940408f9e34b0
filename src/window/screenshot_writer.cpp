#include "screenshot_writer.h"

#include <QMetaObject>

ScreenshotWriter::ScreenshotWriter(ShotStore store, QObject *parent)
    : QObject(parent), _store(std::move(store))
{
    // One thread: shots are written in the order taken, and an encoding never competes with
    // another for the cores the picture needs.
    _pool.setMaxThreadCount(1);
}

ScreenshotWriter::~ScreenshotWriter()
{
    _pool.waitForDone();
}

void ScreenshotWriter::take(const Frame &frame, const QString &folder, const QString &name)
{
    _pool.start([this, frame, folder, name] {
        ShotOutcome outcome {folder, QString(), ShotProblem::None};
        if (const std::optional<QByteArray> png = encode_png(frame)) {
            ShotProblem why = ShotProblem::Other;
            if (const std::optional<QString> written = _store(folder, name, *png, &why))
                outcome.name = *written;
            else
                outcome.problem = why;
        } else {
            outcome.problem = ShotProblem::Encoder;
        }
        {
            const std::lock_guard hold(_lock);
            _done.push_back(std::move(outcome));
        }
        // Queued to the writer's own thread, the GUI thread; dropped if the writer is gone.
        QMetaObject::invokeMethod(this, "_deliver", Qt::QueuedConnection);
    });
}

void ScreenshotWriter::_deliver()
{
    std::deque<ShotOutcome> done;
    {
        const std::lock_guard hold(_lock);
        done.swap(_done);
    }
    for (const ShotOutcome &outcome : done)
        emit written(outcome);
}

bool ScreenshotWriter::wait(int ms)
{
    return _pool.waitForDone(ms);
}
