#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// The read loop's decisions over a card's buffers, apart from the driver so that tests give
// them plain values. Any thread.

// A buffer taken back from the driver (VIDIOC_DQBUF), in the order the driver gave them.
struct DequeuedBuffer
{
    uint32_t index = 0;
    bool damaged = false; // V4L2_BUF_FLAG_ERROR: the driver says the picture is not whole
    uint32_t bytesused = 0;
};

// Which of `taken` to show: the newest that is whole, holds data and at least `min_bytes` of it
// (a raw picture's size; 1 for compressed ones). The driver hands buffers back oldest first, so
// an older picture is never shown once a newer one was. No value when none is usable; all the
// others go back to the driver at once.
std::optional<size_t> newest_usable(const std::vector<DequeuedBuffer> &taken, uint32_t min_bytes);

// How long one wait for a picture lasts: three frame periods, within 50–250 ms (250 when the
// rate is unknown), so that a silent card gives the worker control back soon.
int poll_timeout_ms(double fps);

// A buffer's timestamp as seconds of the program's monotonic clock, when the driver stamped it
// on CLOCK_MONOTONIC (V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC; steady_clock reads the same clock on
// Linux) and it is plausible against `now`: less than a second behind, and less than 250 ms
// ahead, when it counts as `now` (a driver may stamp the end of a frame it hands over early). No
// value otherwise: the arrival time is then used.
std::optional<double> monotonic_stamp(int64_t sec, int64_t usec, bool monotonic, double now);
