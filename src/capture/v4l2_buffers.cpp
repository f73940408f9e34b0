#include "v4l2_buffers.h"

#include <algorithm>
#include <cmath>

namespace {

// Ahead of the clock by this much or more, a stamp is not of this clock at all.
constexpr double AHEAD_S = 0.25;

} // namespace

std::optional<size_t> newest_usable(const std::vector<DequeuedBuffer> &taken, uint32_t min_bytes)
{
    const uint32_t need = std::max<uint32_t>(min_bytes, 1);
    for (size_t i = taken.size(); i-- > 0;) {
        const DequeuedBuffer &b = taken[i];
        if (!b.damaged && b.bytesused >= need)
            return i;
    }
    return std::nullopt;
}

int poll_timeout_ms(double fps)
{
    if (!(fps > 0))
        return 250;
    return std::clamp(int(std::ceil(3000.0 / fps)), 50, 250);
}

std::optional<double> monotonic_stamp(int64_t sec, int64_t usec, bool monotonic, double now)
{
    if (!monotonic || (sec == 0 && usec == 0))
        return std::nullopt;
    const double t = double(sec) + double(usec) * 1e-6;
    if (now - t >= 1.0 || t - now >= AHEAD_S)
        return std::nullopt;
    // A driver that stamps a frame's end as it hands the frame over (vivid) runs up to a period
    // ahead; the frame was not captured after it arrived.
    return std::min(t, now);
}
