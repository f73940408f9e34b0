#pragma once

#include "realtime.h"

#include <vector>

// The pass-through's delay line: copies of whole input blocks, oldest first. Each call appends
// the callback's input block, drops the oldest blocks while more than one is held and more than
// target + 2·F frames are buffered, and plays the oldest block once at least target + F frames
// are buffered (F = the call's frame count). The line is block-granular: a block is dropped or
// played whole, so the lag settles on target rounded up to whole blocks.
//
// The blocks live in a ring sized by reserve(), which is the only call that allocates. process()
// is meant for the audio callback thread: it never allocates, locks or waits, and never writes
// past the ring. A target that the ring cannot serve for blocks of F frames is held at
// max_target(F); a block larger than the whole ring bypasses the line.
//
// One thread at a time: the audio callback while the stream runs, otherwise its owner.
// Units: frames (one frame = CHANNELS interleaved float samples).
class DelayLine
{
public:
    DelayLine() = default;
    explicit DelayLine(int capacity_frames) { reserve(capacity_frames); }

    // Frames of ring needed to serve targets up to target_frames with blocks of up to
    // block_frames: right after an append the line holds at most target + 2·F.
    static constexpr int frames_needed(int target_frames, int block_frames)
    {
        return target_frames + 2 * block_frames;
    }

    // Sizes the ring (allocating only when the size changes) and empties the line.
    void reserve(int capacity_frames);
    void clear();

    // One callback: `in` holds `frames` frames (nullptr counts as silence); `out` receives
    // `frames` frames, the part of the played block that fits, zeros elsewhere or when nothing
    // is due. `in` and `out` may be the same buffer.
    void process(const float *in, float *out, int frames, int target_frames) ORLAVO_NONBLOCKING;

    // The largest target served for blocks of `frames` frames.
    int max_target(int frames) const;

    int capacity() const { return _capacity; }
    int buffered() const { return _buffered; }
    int blocks() const { return _count; }

private:
    void _drop_oldest();
    void _write(int at, const float *in, int frames);
    void _read(int at, float *out, int frames) const;

    std::vector<float> _samples; // CHANNELS · _capacity, a ring of frames
    std::vector<int> _lengths; // a ring of block lengths; blocks are at least 1 frame long
    int _capacity = 0; // frames
    int _head = 0; // ring position of the oldest frame
    int _buffered = 0; // frames held
    int _first = 0; // position in _lengths of the oldest block
    int _count = 0; // blocks held
};
