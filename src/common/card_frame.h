#pragma once

#include "colorimetry.h"
#include "frame.h"

#include <cstdint>
#include <optional>

// How a frame's samples are laid out in memory.
enum class PixelFormat : uint8_t {
    Bgr, // 3 bytes a pixel, B G R: plane 0
    Yuyv, // packed 4:2:2, Y0 Cb Y1 Cr per pair of pixels: plane 0
    Nv12, // a luma plane, then one of interleaved Cb Cr at half width and half height
    Yuv420, // three planes Y, Cb, Cr; chroma at half width and half height
    Yuv422, // chroma at half width
    Yuv444, // chroma at full size (or, with a chroma stride of 0, one row for all: a grey JPEG)
};

// A picture as the source gave it: in the card's own format, with the matrix and range its YUV
// samples were made with and the driver's time of capture. The display pass decodes it on its
// way to the screen; a screenshot or the backdrop decode it with the same arithmetic
// (decode_frame). Shared by reference counting like any frame: `storage` owns every plane, and
// nobody writes into it once the frame is published.
struct CardFrame
{
    PixelFormat format = PixelFormat::Bgr;
    int width = 0, height = 0;
    Colorimetry colours;
    // When the driver captured it, seconds of the program's monotonic clock; none when unknown.
    std::optional<double> time;
    cv::Mat storage; // the BGR picture itself for Bgr
    const uint8_t *plane[3] = {};
    int stride[3] = {}; // bytes

    CardFrame() = default;
    // A BGR picture (CV_8UC3), shared.
    CardFrame(const Frame &bgr) // NOLINT(google-explicit-constructor): every BGR frame is one
        : width(bgr.cols), height(bgr.rows), storage(bgr)
    {
        plane[0] = bgr.data;
        stride[0] = bgr.empty() ? 0 : int(bgr.step[0]);
    }

    bool empty() const { return width <= 0 || height <= 0 || storage.empty(); }
    bool is_bgr() const { return format == PixelFormat::Bgr; }
    // The BGR picture of a Bgr frame.
    const Frame &bgr() const { return storage; }
    int64_t pixels() const { return int64_t(width) * height; }
    cv::Size size() const { return {width, height}; }
};
