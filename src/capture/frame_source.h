#pragma once

#include "capture_config.h"
#include "common/card_frame.h"
#include "common/frame.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// Something the capture worker reads frames from: a capture device, the demonstration pattern,
// or a test double. Used by the worker thread only.
class FrameSource
{
public:
    virtual ~FrameSource() = default;

    // Blocks until a frame is there or the source gives up. On success `out` holds a newly
    // allocated frame that nobody else references, in the source's own format with its
    // colorimetry. May throw; the worker reports the message.
    virtual bool read(CardFrame &out) = 0;
    virtual void release() { }

    // A device source reports whether the driver opened it and the rate it runs at (0 when the
    // driver does not say). The pattern is always open.
    virtual bool is_opened() const { return true; }
    virtual double driver_fps() const { return 0.0; }

    // What the driver granted, read back after asking (its format, size and rate); no value when
    // the source cannot tell. It may change while the source runs (a new input signal).
    virtual std::optional<VideoMode> granted() const { return std::nullopt; }

    // When the driver captured the frame the last successful read gave, in seconds of the
    // program's monotonic clock (monotonic_now); no value when it did not say.
    virtual std::optional<double> frame_time() const { return std::nullopt; }

    // True once a read found the device gone (unplugged, driver unbound): nothing more will come
    // from this source, and the worker says the signal lost at once instead of waiting.
    virtual bool gone() const { return false; }

    // True while the device says its input has no signal it can lock on (an HDMI card with
    // nothing plugged in): reads give nothing, the worker says the signal lost at once, and does
    // not open the device again, since the source takes the signal back itself when it comes.
    virtual bool no_signal() const { return false; }

    // The user's colour choices, as in CaptureConfig, changed while the source is open; they
    // apply from the next read. Sources that decode no YUV ignore them.
    virtual void set_colours(const std::string &matrix, const std::string &range)
    {
        (void)matrix;
        (void)range;
    }
};

// Makes the source for a configuration; called on the worker thread for every opening. The
// program's factory gives a device source (null when the device is not there) or the
// demonstration pattern; tests give doubles.
using SourceFactory = std::function<std::unique_ptr<FrameSource>(const CaptureConfig &)>;

// Whether a frame a backend handed back must be copied before it may be published: when it does
// not own its pixels (a header over the backend's memory), when the backend still holds another
// reference to its buffer (it would refill it at its next read), or when its rows are not
// contiguous. Any thread.
inline bool needs_copy(const Frame &f)
{
    if (f.empty())
        return false;
    // `f` itself is one reference; a UMat over the same buffer counts apart.
    return !f.u || f.u->refcount > 1 || f.u->urefcount > 0 || !f.isContinuous();
}
