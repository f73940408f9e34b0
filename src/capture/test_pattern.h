#pragma once

#include "common/monotonic_clock.h"
#include "frame_source.h"

#include <opencv2/core.hpp>

#include <functional>
#include <vector>

// The animated demonstration source shown when no capture card is chosen ("Mode démo"): blue
// and green ramps, a red channel pulsing once every 2π s, a swinging white disc and "DEMO".
// Paces itself by sleeping 1/fps before each frame. Worker thread only.
//
// The ramps, the text and the disc's shape never change, so they are prepared once: a frame is
// then written row by row from one row made for its moment, and the disc and the text, both
// antialiased, are laid over it from their prepared coverage, the disc at this moment's place.
class TestPattern : public FrameSource
{
public:
    TestPattern(int width, int height, int fps, Clock clock = monotonic_now);

    bool read(CardFrame &out) override;
    void release() override { }

    // Draws the pattern as it looks t seconds after creation, into a new frame.
    Frame render(double t) const;

    const int width;
    const int height;
    const int fps;

    // One row of a shape's coverage: from pixel x0 of row y, the shape's alpha over each pixel
    // (0 to 255); [full0, full1) of them are 255.
    struct CoverRow
    {
        int y, x0;
        std::vector<unsigned char> alpha;
        int full0, full1;
    };
    // The rows of what `draw` paints in white on a black canvas of that size.
    static std::vector<CoverRow> coverage(int width, int height,
                                          const std::function<void(cv::Mat &)> &draw);

private:
    Clock _clock;
    double _t0;
    std::vector<unsigned char> _gx; // 255·x/(width−1), rounded down
    std::vector<unsigned char> _gy; // 255·y/(height−1), rounded down
    std::vector<unsigned char> _blue_row; // B, G, R bytes of a row: the blue ramp, 0 elsewhere
    std::vector<unsigned char> _green_mask; // 255 on each pixel's green byte, 0 elsewhere
    int _radius;
    std::vector<CoverRow> _disc; // centred at (_radius + 2, _radius + 2)
    std::vector<CoverRow> _text; // in the frame's own place
};
