#pragma once

#include "common/monotonic_clock.h"
#include "frame_source.h"

#include <vector>

// The animated demonstration source shown when no capture card is chosen ("Mode démo"): blue
// and green ramps, a red channel pulsing once every 2π s, a swinging white disc and "DEMO".
// Paces itself by sleeping 1/fps before each frame. Worker thread only.
//
// The ramps and the place of the text never change, so they are prepared once: a frame is then
// written row by row from one row made for its moment, and only the disc is drawn anew.
class TestPattern : public FrameSource
{
public:
    TestPattern(int width, int height, int fps, Clock clock = monotonic_now);

    bool read(Frame &out) override;
    void release() override { }

    // Draws the pattern as it looks t seconds after creation, into a new frame.
    Frame render(double t) const;

    const int width;
    const int height;
    const int fps;

private:
    // Pixels [x0, x1) of row y that the text covers.
    struct Span
    {
        int y, x0, x1;
    };

    Clock _clock;
    double _t0;
    std::vector<unsigned char> _gx; // 255·x/(width−1), rounded down
    std::vector<unsigned char> _gy; // 255·y/(height−1), rounded down
    std::vector<unsigned char> _blue_row; // B, G, R bytes of a row: the blue ramp, 0 elsewhere
    std::vector<unsigned char> _green_mask; // 255 on each pixel's green byte, 0 elsewhere
    std::vector<Span> _text;
};
