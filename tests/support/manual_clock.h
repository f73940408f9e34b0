#pragma once

#include "common/monotonic_clock.h"

#include <atomic>
#include <memory>

// A clock that moves only when the test says so; safe to read from the worker thread.
class ManualClock
{
public:
    explicit ManualClock(double t = 100.0) : _t(std::make_shared<std::atomic<double>>(t)) { }

    Clock clock() const
    {
        auto t = _t;
        return [t] { return t->load(); };
    }
    void set(double t) { _t->store(t); }
    void advance(double dt) { _t->store(_t->load() + dt); }
    double now() const { return _t->load(); }

private:
    std::shared_ptr<std::atomic<double>> _t;
};
