#pragma once

#include "common/card_frame.h"
#include "screenshot_file.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <thread>

// What became of one screenshot.
struct ShotOutcome
{
    QString folder; // the shot's, or after a failure the one it lies with (see write_new_file)
    QString name; // the file written, without the folder; empty when none was
    ShotProblem problem = ShotProblem::None;
};

// How the encoded picture reaches the disk: write_new_file, unless a test stands in for it.
// Called on the writer's thread; `where` starts as `folder`.
using ShotStore = std::function<std::optional<QString>(const QString &folder, const QString &name,
                                                       const QByteArray &bytes, ShotProblem *why,
                                                       QString *where)>;

// Encodes and writes screenshots away from the GUI thread, on a thread of its own, one after the
// other in the order they were asked for, so that a second shot in the same second takes the
// next free name. The frame is shared by reference, never copied; nobody writes into a published
// frame. Owned by the window. take(), wait() and finish() are called on the GUI thread; `written`
// is emitted there too, once the file is written or has failed, and never after the writer is
// gone or has given up.
// A store that never returns (a frozen disk, a network folder gone) is given up on, by finish()
// or the destructor: its thread is left inside it, to the process's end, and counted in
// abandoned_count(), which main reads to leave without tearing anything down around it.
class ScreenshotWriter : public QObject
{
    Q_OBJECT

public:
    // How long the destructor waits for shots a finish() did not wait for.
    static constexpr int DESTROY_WAIT_MS = 2000;

    explicit ScreenshotWriter(ShotStore store = write_new_file, QObject *parent = nullptr);
    // Waits at most DESTROY_WAIT_MS for the shots asked for, then gives up on them (finish).
    ~ScreenshotWriter() override;

    // Queues `frame` to be saved as `name` in `folder`. Dropped once the writer has given up.
    void take(const CardFrame &frame, const QString &folder, const QString &name);
    // Waits at most `ms` milliseconds for every queued shot to be written; true when none is
    // left. Their `written` still comes through the event loop.
    bool wait(int ms);
    // As wait(), and then, when shots are left, gives up on them: those not begun are dropped,
    // the one being written is abandoned in its store, whose outcome is never told, and no shot
    // is taken any more. True when none was left.
    bool finish(int ms);

    // How many writers of this process have left a thread inside a store that never returned.
    static int abandoned_count();

signals:
    void written(const ShotOutcome &outcome);

private slots:
    // On the GUI thread: every outcome the thread has left, in order, as `written`.
    void _deliver();

private:
    struct Shared;

    // The queue and the outcomes, shared with the thread, which keeps them alive when abandoned.
    std::shared_ptr<Shared> _shared;
    std::thread _thread; // started by the first take(), ended by finish()
    bool _gave_up = false;
};
