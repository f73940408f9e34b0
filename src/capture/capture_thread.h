#pragma once

#include "capture_config.h"
#include "common/card_frame.h"
#include "common/monotonic_clock.h"
#include "frame_source.h"
#include "video_devices.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

// The capture worker. It opens the configured source on its own thread and keeps only the newest
// frame in a single-slot mailbox, so delay never builds up: a frame the GUI has not taken before
// the next one arrives is simply replaced. A change of colours alone is handed to the open source
// without reopening it.
//
// Threads: configure(), latest(), start_capture() and stop() are called from the GUI thread;
// run(), _open(), _close() and the source belong to the worker thread. `_lock` guards the
// configuration and the mailbox and is held only to copy or store them, never across a read,
// an opening or a signal emission. `status`, `stats`, `granted` and `published` are emitted from
// the worker thread and reach GUI receivers queued.
class CaptureThread : public QThread
{
    Q_OBJECT

public:
    struct Mailbox
    {
        int64_t id = 0;
        CardFrame frame; // empty when there is no frame
        // When the frame was captured, seconds of the clock: the driver's time where the source
        // gives one (the program's clock is then monotonic_now), else its arrival.
        double t = 0.0;
    };

    // No good frame for longer than this: signal lost. A source that says its device gone or
    // its input without signal is lost at once.
    static constexpr double LOSS_S = 2.0;
    // A card that did not open, or went quiet past LOSS_S, is opened again this often.
    static constexpr double RETRY_S = 1.0;

    // `lister` finds a named card's current index at every opening, so that a card that came
    // back under another number is opened there, and nothing else is opened in place of a card
    // that is not there. Empty: the system's enumeration with the program's own factory (an
    // empty `factory`), no lookup with any other (the index is opened as given).
    explicit CaptureThread(QObject *parent = nullptr, SourceFactory factory = {},
                           Clock clock = monotonic_now, VideoLister lister = {});
    ~CaptureThread() override;

    // Takes a new configuration; the worker reopens on its next turn, or, when only the colours
    // changed, hands them to the open source. Never blocks on the device. `device_name` is the
    // card's name in the device list, empty when it has none; the colours are the picture
    // group's labels (CaptureConfig). Either form empties the mailbox.
    void configure(std::optional<int> device_index, int width, int height, int fps,
                   const std::string &codec = "MJPG", const std::string &backend = "DSHOW",
                   const std::string &device_name = {}, const std::string &colour_matrix = "Auto",
                   const std::string &colour_range = "Auto");
    void configure(const CaptureConfig &c);
    Mailbox latest() const;

    void start_capture();
    // Ends the loop, waiting at most 3000 ms. A worker still blocked in a driver call after that
    // is let go: it loses its parent so that nobody destroys a running thread, and it finishes
    // on its own whenever the driver returns.
    void stop();

    // Workers that stop() had to let go because the driver did not return in time.
    static int abandoned_count();

signals:
    void stats(float fps);
    void status(const QString &text);
    // What the card granted against what was asked (granted_text in card_modes.h), sent with
    // each "Signal OK" announcement, just after it: empty when the card gave what was asked, or
    // cannot tell.
    void granted(const QString &text);
    // A new frame is in the mailbox; emitted once per frame stored, after the lock is released,
    // so that a reader woken by it can take the frame at once instead of at its next poll.
    void published();

protected:
    void run() override;

private:
    // `loud`: a new configuration, told from its "Ouverture" on. A retry of the same one is
    // quiet: it says nothing unless it brings frames, which are announced as after a loss.
    void _open(const CaptureConfig &c, bool loud);
    void _close();
    void _join_order() const;
    void _emit_status(const std::string &text);

    SourceFactory _factory;
    Clock _clock;
    VideoLister _lister;

    mutable std::mutex _lock;
    std::optional<CaptureConfig> _config;
    CardFrame _frame;
    int64_t _frame_id = 0;
    double _frame_t = 0.0;

    std::atomic<bool> _running {false};

    // Worker thread only.
    std::unique_ptr<FrameSource> _source;
    std::string _label;
    bool _announce = false;
    cv::Size _announced; // the size the last announcement told

    static std::atomic<int> _abandoned;
};
