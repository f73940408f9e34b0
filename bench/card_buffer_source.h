#pragma once

#include "capture/frame_source.h"
#include "capture/mjpeg_decoder.h"
#include "common/colorimetry.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A benchmark's stand-in for a capture card behind its driver: buffers in the card's own format,
// filled on a fixed grid of the clock, each stamped with the moment it was filled, then turned
// into a frame on the capture thread exactly as the V4L2 source turns a driver's buffer.

// The formats a card sends that the source decodes.
enum class CardBufferFormat {
    Yuyv,
    Mjpg,
};

const char *card_buffer_format_name(CardBufferFormat f);

// What the card puts in the driver's buffers, prepared once before the run: one buffer per
// picture, in turn, as a driver's ring of buffers holds them. Read-only once made; any thread.
struct CardBuffers
{
    CardBufferFormat format = CardBufferFormat::Yuyv;
    int width = 0, height = 0;
    Colorimetry colours;
    std::vector<std::vector<uint8_t>> buffers;
};

// Encodes BGR pictures (of even width) as a card does: YUYV with the colours given, each pair's
// chroma the mean of its two pixels'; or those same 4:2:2 samples compressed to JPEG at
// `quality` with TurboJPEG.
CardBuffers make_card_buffers(CardBufferFormat format, const std::vector<Frame> &pictures,
                              Colorimetry colours, int quality = 90);

// What a paced source reports while the window runs. The capture thread adds; the bench's GUI
// thread reads.
class SourceTally
{
public:
    std::atomic<long> delivered {0}; // frames returned by read()
    std::atomic<long> missed {0}; // periods of the grid that passed without a frame read

    // Capture thread: the time one frame's production took (the decode, or a copy), in ms.
    void add_cost(double ms);
    // Any thread: the costs added since the last call.
    std::vector<double> take_costs();

private:
    std::mutex _lock;
    std::vector<double> _costs_ms;
};

// The card and its driver at `fps`: a buffer is filled at every tick of a fixed grid started at
// the first read; a read waits for the next tick, takes that buffer with the tick as its
// timestamp (frame_time(), what a driver stamps as it completes the buffer, before anyone
// converts it) and turns it into a fresh frame as the V4L2 source does (YUYV copied as it is,
// MJPG decoded to its planes), timing that. When the reader comes late,
// the buffers filled meanwhile are passed over for the newest, as the V4L2 source does, and
// counted as missed. Capture thread only, apart from the tally.
class CardBufferSource : public FrameSource
{
public:
    CardBufferSource(std::shared_ptr<const CardBuffers> buffers, int fps,
                     std::shared_ptr<SourceTally> tally);

    bool read(CardFrame &out) override;
    double driver_fps() const override { return _fps; }
    std::optional<VideoMode> granted() const override;
    std::optional<double> frame_time() const override { return _frame_t; }

private:
    using steady = std::chrono::steady_clock;

    std::shared_ptr<const CardBuffers> _buffers;
    int _fps;
    std::shared_ptr<SourceTally> _tally;
    steady::duration _period;
    steady::time_point _tick {};
    size_t _k = 0;
    std::optional<double> _frame_t;
    MjpegDecoder _jpeg;
};
