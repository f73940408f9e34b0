#pragma once

#include "colorimetry.h"
#include "common/frame.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// Decodes a card's Motion-JPEG pictures into BGR frames: once, to the picture's own YUV planes,
// then through the same colour decode as the card's raw formats, so that the range and matrix
// the card used are honoured (a JPEG library alone would assume full-range BT.601). Owned by
// one capture source; one thread at a time.
class MjpegDecoder
{
public:
    MjpegDecoder();
    ~MjpegDecoder();
    MjpegDecoder(const MjpegDecoder &) = delete;
    MjpegDecoder &operator=(const MjpegDecoder &) = delete;

    // `out` receives a newly allocated frame. False for data that is not a whole picture (a
    // damaged or truncated buffer): nothing is to be shown then.
    bool decode(const uint8_t *data, size_t size, Colorimetry c, Frame &out);

private:
    bool _decode(const uint8_t *data, size_t size, Colorimetry c, Frame &out);

    struct State;
    std::unique_ptr<State> _state;
};
