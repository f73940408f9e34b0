#pragma once

#include "capture/frame_source.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// A frame source whose behaviour the test switches at any time, and a factory that records
// every opening. Frames carry a marker value in every byte so a test can tell them apart.
struct SourceControl
{
    enum class Mode { Frames, Fail, Throw, Block };

    std::mutex m;
    std::condition_variable cv;
    Mode mode = Mode::Frames;
    int width = 64, height = 48; // size of the frames delivered, whatever was requested
    unsigned char marker = 1;
    bool opened = true; // what a device source reports
    double driver_fps = 0.0;
    bool released_block = false; // lets a blocked read return (with a frame)
    std::atomic<int> reads {0};
    std::atomic<int> blocked {0}; // reads waiting right now
    std::vector<CaptureConfig> opens;

    void set_mode(Mode md)
    {
        std::lock_guard g(m);
        mode = md;
        cv.notify_all();
    }
    void set_marker(unsigned char v)
    {
        std::lock_guard g(m);
        marker = v;
    }
    void release_block()
    {
        std::lock_guard g(m);
        released_block = true;
        cv.notify_all();
    }
    size_t open_count()
    {
        std::lock_guard g(m);
        return opens.size();
    }
};

class FakeSource : public FrameSource
{
public:
    explicit FakeSource(std::shared_ptr<SourceControl> c) : _c(std::move(c)) { }

    bool read(CardFrame &out) override
    {
        ++_c->reads;
        // Pace the loop like a device would, so a test's worker does not spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::unique_lock l(_c->m);
        switch (_c->mode) {
        case SourceControl::Mode::Fail:
            return false;
        case SourceControl::Mode::Throw:
            throw std::runtime_error("câble débranché");
        case SourceControl::Mode::Block:
            ++_c->blocked;
            _c->cv.wait(l, [this] { return _c->released_block; });
            --_c->blocked;
            break;
        case SourceControl::Mode::Frames:
            break;
        }
        out = Frame(_c->height, _c->width, CV_8UC3, cv::Scalar::all(_c->marker));
        return true;
    }
    bool is_opened() const override
    {
        std::lock_guard g(_c->m);
        return _c->opened;
    }
    double driver_fps() const override
    {
        std::lock_guard g(_c->m);
        return _c->driver_fps;
    }

private:
    std::shared_ptr<SourceControl> _c;
};

inline SourceFactory fake_factory(std::shared_ptr<SourceControl> c)
{
    return [c](const CaptureConfig &cfg) -> std::unique_ptr<FrameSource> {
        {
            std::lock_guard g(c->m);
            c->opens.push_back(cfg);
        }
        return std::make_unique<FakeSource>(c);
    };
}
