#pragma once

#include "common/colorimetry.h"
#include "frame_source.h"
#include "mjpeg_decoder.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// Thrown by V4l2Source when there is no device node at all: no other backend would find one.
struct V4l2Missing : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Thrown by V4l2Source when the card took the format but refused its buffers or the stream
// start (busy, out of bus bandwidth, a passing fault): another backend would ask the same of it,
// so the card is to be opened again the same way later.
struct V4l2Refused : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// A capture card read straight through V4L2 (Linux): the mode asked for negotiated and read back,
// four memory-mapped buffers that the driver fills while a picture is converted, and of the
// pictures waiting at each read the newest shown, stamped with the driver's time. Damaged
// buffers are dropped; a card that goes away is said gone at once; an input whose signal changes
// (an HDMI card's source-change event) is followed to its new size.
//
// Owned by the capture worker and used on its thread only. Its errors are std::runtime_error
// with a French message.
class V4l2Source : public FrameSource
{
public:
    // Opens /dev/video<c.device_index> and starts it streaming. Throws V4l2Missing when the node
    // is missing, V4l2Refused when it refuses the buffers or the stream start, std::runtime_error
    // when it is no streaming capture device or refuses the negotiation, where the caller falls
    // back to another backend.
    explicit V4l2Source(const CaptureConfig &c);
    // The same on the node at `path`.
    V4l2Source(const CaptureConfig &c, const std::string &path);
    ~V4l2Source() override;
    V4l2Source(const V4l2Source &) = delete;
    V4l2Source &operator=(const V4l2Source &) = delete;

    // Waits at most a few frame periods (poll_timeout_ms) for a picture.
    bool read(CardFrame &out) override;
    void release() override;
    bool is_opened() const override { return _fd >= 0; }
    double driver_fps() const override { return _fps; }
    std::optional<VideoMode> granted() const override;
    std::optional<double> frame_time() const override { return _frame_t; }
    bool gone() const override { return _gone; }
    bool no_signal() const override { return _no_signal; }
    void set_colours(const std::string &matrix, const std::string &range) override;
    // The matrix and range the frames are decoded with.
    Colorimetry colours() const { return _colours; }

private:
    struct Buffer
    {
        void *data = nullptr;
        size_t length = 0;
    };

    void _open(const std::string &path);
    void _negotiate();
    void _read_format();
    void _start();
    void _stop();
    bool _restart();
    // True when a source change restarted the stream.
    bool _take_events();
    bool _queue(uint32_t index);
    bool _convert(const Buffer &b, uint32_t bytesused, CardFrame &out);
    void _update_colours();
    // After a failed call: marks the device gone when the error says so.
    void _failed(int err);

    CaptureConfig _asked;
    int _fd = -1;
    bool _dv = false; // the input follows its source's timings (HDMI, SDI)
    bool _streaming = false;
    bool _gone = false;
    bool _no_signal = false; // the input has no signal it can lock on
    std::vector<Buffer> _buffers;

    // What was granted (G_FMT, G_PARM), and what the pictures decode with.
    uint32_t _code = 0;
    int _width = 0, _height = 0;
    uint32_t _stride = 0, _image_size = 0;
    double _fps = 0.0;
    uint32_t _colorspace = 0, _ycbcr_enc = 0, _quantization = 0;
    Colorimetry _colours;
    std::optional<double> _frame_t;
    std::unique_ptr<MjpegDecoder> _jpeg;
    std::vector<uint8_t> _compressed; // the picture being decoded, out of the driver's reach
};
