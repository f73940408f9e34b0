#pragma once

#include "common/frame.h"
#include "screenshot_file.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <deque>
#include <functional>
#include <mutex>
#include <optional>

// What became of one screenshot.
struct ShotOutcome
{
    QString folder;
    QString name; // the file written, without the folder; empty when none was
    ShotProblem problem = ShotProblem::None;
};

// How the encoded picture reaches the disk: write_new_file, unless a test stands in for it.
// Called on the writer's thread.
using ShotStore = std::function<std::optional<QString>(const QString &folder, const QString &name,
                                                       const QByteArray &bytes, ShotProblem *why)>;

// Encodes and writes screenshots away from the GUI thread, one after the other in the order
// they were asked for, so that a second shot in the same second takes the next free name. The
// frame is shared by reference, never copied; nobody writes into a published frame.
// Owned by the window. take() and wait() are called on the GUI thread; `written` is emitted
// there too, once the file is written or has failed, and never after the writer is gone.
class ScreenshotWriter : public QObject
{
    Q_OBJECT

public:
    explicit ScreenshotWriter(ShotStore store = write_new_file, QObject *parent = nullptr);
    // Waits for the shots asked for: they are not lost with the window.
    ~ScreenshotWriter() override;

    // Queues `frame` to be saved as `name` in `folder`.
    void take(const Frame &frame, const QString &folder, const QString &name);
    // Waits at most `ms` milliseconds for every queued shot to be written; true when none is
    // left. Their `written` still comes through the event loop.
    bool wait(int ms);

signals:
    void written(const ShotOutcome &outcome);

private slots:
    // On the GUI thread: every outcome the pool has left, in order, as `written`.
    void _deliver();

private:
    ShotStore _store;
    QThreadPool _pool;
    // The outcomes pass through a lock of ours, not only Qt's event queue: the race checker
    // sees this lock order the pool's writes before the GUI thread's reads, which Qt's own
    // futexes hide from it.
    std::mutex _lock;
    std::deque<ShotOutcome> _done;
};
