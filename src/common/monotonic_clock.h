#pragma once

#include <chrono>
#include <functional>

// Seconds of a high-resolution monotonic clock, in double precision. Arrival times, intervals
// and rates all use it. Code that decides on time takes a Clock so that tests can drive it.
using Clock = std::function<double()>;

inline double monotonic_now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
