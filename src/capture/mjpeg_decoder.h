#pragma once

#include "common/card_frame.h"
#include "common/colorimetry.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// Decodes a card's Motion-JPEG pictures once, to the picture's own YUV planes in a fresh frame
// (Yuv420, Yuv422 or Yuv444, a grey picture with one neutral chroma row for all), which the
// display pass then decodes with the range and matrix the card used like any YUV frame (a JPEG
// library alone would assume full-range BT.601). A picture stored as RGB becomes a BGR frame.
// Owned by one capture source; one thread at a time.
class MjpegDecoder
{
public:
    MjpegDecoder();
    ~MjpegDecoder();
    MjpegDecoder(const MjpegDecoder &) = delete;
    MjpegDecoder &operator=(const MjpegDecoder &) = delete;

    // `out` receives a newly allocated frame. False for data that is not a whole picture (a
    // damaged or truncated buffer): nothing is to be shown then.
    bool decode(const uint8_t *data, size_t size, Colorimetry c, CardFrame &out);

private:
    bool _decode(const uint8_t *data, size_t size, Colorimetry c, CardFrame &out);

    struct State;
    std::unique_ptr<State> _state;
};
