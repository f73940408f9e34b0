#include "v4l2_source.h"

#include "common/monotonic_clock.h"
#include "v4l2_buffers.h"
#include "v4l2_colorimetry.h"
#include "v4l2_modes.h"
#include "yuv_decode.h"

#include <opencv2/imgproc.hpp>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Enough for the driver to fill one while one is converted and one waits, and one spare for a
// late reader; more would only hold older pictures.
constexpr uint32_t BUFFER_COUNT = 4;

int xioctl(int fd, unsigned long request, void *arg)
{
    int r;
    do
        r = ::ioctl(fd, request, arg);
    while (r < 0 && errno == EINTR);
    return r;
}

[[noreturn]] void fail(const std::string &what)
{
    const int err = errno;
    throw std::runtime_error(what + " (" + std::strerror(err) + ")");
}

// A queue call the card refused: not the format's fault.
[[noreturn]] void refused(const std::string &what)
{
    const int err = errno;
    throw V4l2Refused(what + " (" + std::strerror(err) + ")");
}

double timings_fps(const v4l2_dv_timings &t)
{
    if (t.type != V4L2_DV_BT_656_1120)
        return 0.0;
    const v4l2_bt_timings &bt = t.bt;
    const double total = double(V4L2_DV_BT_FRAME_WIDTH(&bt)) * V4L2_DV_BT_FRAME_HEIGHT(&bt);
    return total > 0 ? double(bt.pixelclock) / total : 0.0;
}

bool raw_planar(uint32_t code)
{
    return code == V4L2_PIX_FMT_NV12 || code == V4L2_PIX_FMT_YUV420 || code == V4L2_PIX_FMT_YVU420;
}

// What VIDIOC_QUERY_DV_TIMINGS answers for an input with nothing to lock on: no signal, no lock,
// or timings out of the card's range.
bool no_signal_error(int err)
{
    return err == ENOLINK || err == ENOLCK || err == ERANGE;
}

bool compressed(uint32_t code)
{
    return code == V4L2_PIX_FMT_MJPEG || code == V4L2_PIX_FMT_JPEG;
}

} // namespace

V4l2Source::V4l2Source(const CaptureConfig &c)
    : V4l2Source(c, "/dev/video" + std::to_string(c.device_index.value_or(-1)))
{ }

V4l2Source::V4l2Source(const CaptureConfig &c, const std::string &path) : _asked(c)
{
    try {
        _open(path);
        _negotiate();
        // An input without signal starts once it has one (read() looks at every turn).
        if (!_no_signal)
            _start();
    } catch (...) {
        release();
        throw;
    }
}

V4l2Source::~V4l2Source()
{
    release();
}

void V4l2Source::_open(const std::string &path)
{
    _fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (_fd < 0 && (errno == ENOENT || errno == ENODEV || errno == ENXIO))
        throw V4l2Missing("carte absente (" + path + ")");
    if (_fd < 0)
        fail("ouverture de " + path + " impossible");
    v4l2_capability cap {};
    if (xioctl(_fd, VIDIOC_QUERYCAP, &cap) < 0)
        fail(path + " n'est pas un périphérique V4L2");
    const uint32_t caps
        = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING)) {
        errno = ENOTSUP;
        fail(path + " ne diffuse pas d'images");
    }

    int input = 0;
    v4l2_input in {};
    if (xioctl(_fd, VIDIOC_G_INPUT, &input) == 0) {
        in.index = uint32_t(input);
        _dv = xioctl(_fd, VIDIOC_ENUMINPUT, &in) == 0 && (in.capabilities & V4L2_IN_CAP_DV_TIMINGS);
    }
    // Webcams have no such event; a card that has tells when its input signal changes. The
    // event is per input, named by its index.
    v4l2_event_subscription sub {};
    sub.type = V4L2_EVENT_SOURCE_CHANGE;
    sub.id = uint32_t(input);
    xioctl(_fd, VIDIOC_SUBSCRIBE_EVENT, &sub);
}

void V4l2Source::_negotiate()
{
    const CardModes offered = read_card_modes_fd(_fd);
    VideoMode want = choose_mode(offered, asked_mode(_asked));
    if (_dv) {
        // An HDMI input's size and rate are its source's, shown as they come even where the card
        // could scale them: take them on before the format. No signal yet: the card keeps its
        // timings, and the source-change event will come.
        v4l2_dv_timings t {};
        if (xioctl(_fd, VIDIOC_QUERY_DV_TIMINGS, &t) == 0) {
            xioctl(_fd, VIDIOC_S_DV_TIMINGS, &t);
            _fps = timings_fps(t);
        } else {
            _no_signal = no_signal_error(errno);
        }
        if (xioctl(_fd, VIDIOC_G_DV_TIMINGS, &t) == 0 && t.type == V4L2_DV_BT_656_1120) {
            want.width = int(t.bt.width);
            want.height = int(t.bt.height);
        }
    }
    uint32_t code = v4l2_code(want.format);
    for (const CardFormat &f : offered.formats)
        if (f.label == want.format)
            code = f.code;

    v4l2_format f {};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(_fd, VIDIOC_G_FMT, &f) < 0)
        fail("format de la carte illisible");
    f.fmt.pix.width = uint32_t(std::max(want.width, 1));
    f.fmt.pix.height = uint32_t(std::max(want.height, 1));
    if (code)
        f.fmt.pix.pixelformat = code;
    f.fmt.pix.field = V4L2_FIELD_ANY;
    f.fmt.pix.bytesperline = 0;
    f.fmt.pix.sizeimage = 0;
    if (xioctl(_fd, VIDIOC_S_FMT, &f) < 0)
        fail("format refusé par la carte");
    // What counts is what the driver kept, which it may have changed to anything it can do.
    _read_format();

    v4l2_streamparm parm {};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (want.fps > 0 && xioctl(_fd, VIDIOC_G_PARM, &parm) == 0
        && (parm.parm.capture.capability & V4L2_CAP_TIMEPERFRAME)) {
        parm.parm.capture.timeperframe = {1000, uint32_t(std::lround(want.fps * 1000))};
        xioctl(_fd, VIDIOC_S_PARM, &parm);
    }
    parm = {};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(_fd, VIDIOC_G_PARM, &parm) == 0 && parm.parm.capture.timeperframe.numerator > 0)
        _fps = double(parm.parm.capture.timeperframe.denominator)
            / parm.parm.capture.timeperframe.numerator;
}

void V4l2Source::_read_format()
{
    v4l2_format f {};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(_fd, VIDIOC_G_FMT, &f) < 0)
        fail("format de la carte illisible");
    const v4l2_pix_format &p = f.fmt.pix;
    if (v4l2_label(p.pixelformat).empty()) {
        errno = ENOTSUP;
        fail("format de la carte non pris en charge");
    }
    _code = p.pixelformat;
    _width = int(p.width);
    _height = int(p.height);
    const uint32_t bpp = (_code == V4L2_PIX_FMT_BGR24 || _code == V4L2_PIX_FMT_RGB24) ? 3
        : raw_planar(_code)                                                           ? 1
                                                                                      : 2;
    _stride = p.bytesperline ? p.bytesperline : p.width * bpp;
    _image_size = p.sizeimage;
    _colorspace = p.colorspace;
    _ycbcr_enc = p.ycbcr_enc;
    _quantization = p.quantization;
    if (compressed(_code) && !_jpeg)
        _jpeg = std::make_unique<MjpegDecoder>();
    _update_colours();
}

void V4l2Source::_update_colours()
{
    const SampleKind kind = compressed(_code)                          ? SampleKind::Jpeg
        : (_code == V4L2_PIX_FMT_BGR24 || _code == V4L2_PIX_FMT_RGB24) ? SampleKind::Rgb
                                                                       : SampleKind::Yuv;
    _colours = colorimetry_for({_colorspace, _ycbcr_enc, _quantization}, _height, kind,
                               _asked.colour_matrix, _asked.colour_range);
}

void V4l2Source::set_colours(const std::string &matrix, const std::string &range)
{
    _asked.colour_matrix = matrix;
    _asked.colour_range = range;
    _update_colours();
}

std::optional<VideoMode> V4l2Source::granted() const
{
    if (_fd < 0)
        return std::nullopt;
    return VideoMode {v4l2_label(_code), _width, _height, _fps};
}

void V4l2Source::_start()
{
    v4l2_requestbuffers rb {};
    rb.count = BUFFER_COUNT;
    rb.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    rb.memory = V4L2_MEMORY_MMAP;
    if (xioctl(_fd, VIDIOC_REQBUFS, &rb) < 0)
        refused("tampons refusés par la carte");
    if (rb.count < 2) {
        errno = ENOMEM;
        fail("tampons refusés par la carte");
    }
    // Mapped before any is queued, so that a failure leaves nothing with the driver.
    for (uint32_t i = 0; i < rb.count; ++i) {
        v4l2_buffer b {};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        b.index = i;
        if (xioctl(_fd, VIDIOC_QUERYBUF, &b) < 0)
            fail("tampon de la carte illisible");
        void *p = ::mmap(nullptr, b.length, PROT_READ | PROT_WRITE, MAP_SHARED, _fd, b.m.offset);
        if (p == MAP_FAILED)
            fail("tampon de la carte inaccessible");
        _buffers.push_back({p, b.length});
        const uint64_t need = compressed(_code) ? 1
            : raw_planar(_code)                 ? uint64_t(_stride) * (_height + (_height + 1) / 2)
                                                : uint64_t(_stride) * _height;
        if (need > b.length) {
            errno = EINVAL;
            fail("tampon de la carte trop petit");
        }
    }
    for (uint32_t i = 0; i < _buffers.size(); ++i)
        if (!_queue(i))
            refused("tampon refusé par la carte");
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(_fd, VIDIOC_STREAMON, &type) < 0)
        refused("la carte ne démarre pas");
    _streaming = true;
}

void V4l2Source::_stop()
{
    if (_fd < 0)
        return;
    if (_streaming) {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        xioctl(_fd, VIDIOC_STREAMOFF, &type);
        _streaming = false;
    }
    for (const Buffer &b : _buffers)
        ::munmap(b.data, b.length);
    if (!_buffers.empty()) {
        v4l2_requestbuffers rb {};
        rb.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        rb.memory = V4L2_MEMORY_MMAP;
        xioctl(_fd, VIDIOC_REQBUFS, &rb);
    }
    _buffers.clear();
}

void V4l2Source::release()
{
    _stop();
    if (_fd >= 0)
        ::close(_fd);
    _fd = -1;
}

bool V4l2Source::_queue(uint32_t index)
{
    v4l2_buffer b {};
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    b.index = index;
    if (xioctl(_fd, VIDIOC_QBUF, &b) == 0)
        return true;
    _failed(errno);
    return false;
}

void V4l2Source::_failed(int err)
{
    // The node no longer answers (unplugged, unbound), or its queue is broken for good: only a
    // new opening can help, so the worker is told at once.
    if (err == ENODEV || err == ENXIO || err == EIO || err == EPIPE || err == EBADF)
        _gone = true;
}

bool V4l2Source::_restart()
{
    _stop();
    if (_dv) {
        v4l2_dv_timings t {};
        if (xioctl(_fd, VIDIOC_QUERY_DV_TIMINGS, &t) < 0) {
            _no_signal = no_signal_error(errno);
            _failed(errno);
            return false; // no signal, or none it can lock on: wait for the next change
        }
        _no_signal = false;
        if (xioctl(_fd, VIDIOC_S_DV_TIMINGS, &t) < 0) {
            _failed(errno);
            return false;
        }
        _fps = timings_fps(t);
    }
    try {
        // The new size with the same format, as far as the driver goes along.
        v4l2_format f {};
        f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (xioctl(_fd, VIDIOC_G_FMT, &f) < 0)
            fail("format de la carte illisible");
        f.fmt.pix.pixelformat = _code;
        f.fmt.pix.bytesperline = 0;
        f.fmt.pix.sizeimage = 0;
        xioctl(_fd, VIDIOC_S_FMT, &f);
        _read_format();
        _start();
    } catch (const std::exception &) {
        _failed(errno);
        _stop();
        return false;
    }
    return true;
}

bool V4l2Source::_take_events()
{
    bool changed = false;
    for (;;) {
        v4l2_event e {};
        if (xioctl(_fd, VIDIOC_DQEVENT, &e) < 0) {
            if (errno != ENOENT)
                _failed(errno);
            break;
        }
        if (e.type == V4L2_EVENT_SOURCE_CHANGE
            && (e.u.src_change.changes & V4L2_EVENT_SRC_CH_RESOLUTION))
            changed = true;
    }
    if (!changed || _gone)
        return false;
    _restart();
    return true;
}

bool V4l2Source::read(CardFrame &out)
{
    if (_fd < 0 || _gone)
        return false;
    const double until = monotonic_now() + poll_timeout_ms(_fps) / 1000.0;
    const uint32_t need = compressed(_code) ? 1
        : raw_planar(_code)                 ? _stride * uint32_t(_height + (_height + 1) / 2)
                                            : _stride * uint32_t(_height);
    for (;;) {
        // An input that had no signal is tried again at every read, as its event may be lost.
        if (!_streaming && !_restart() && _gone)
            return false;
        const double left_s = until - monotonic_now();
        if (left_s <= 0)
            return false;
        pollfd p {_fd, short(_streaming ? (POLLIN | POLLPRI) : POLLPRI), 0};
        const int r = ::poll(&p, 1, std::max(1, int(std::ceil(left_s * 1000))));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            _failed(errno);
            return false;
        }
        if (r == 0)
            return false;
        if (p.revents & POLLNVAL) {
            _gone = true;
            return false;
        }
        if (p.revents & POLLPRI) {
            // After a restart what poll said was of the old buffers (an error a driver may have
            // flagged them with): ask again.
            const bool restarted = _take_events();
            if (_gone)
                return false;
            if (restarted || !(p.revents & POLLIN))
                continue;
        }
        if (!_streaming) {
            // Hung up while waiting for a signal: the node may be gone, which only a call tells.
            if (p.revents & (POLLERR | POLLHUP)) {
                v4l2_capability cap {};
                if (xioctl(_fd, VIDIOC_QUERYCAP, &cap) < 0)
                    _failed(errno);
                return false;
            }
            continue;
        }

        // Everything the driver has filled, oldest first; all but the newest good one go back
        // at once, so that the driver always has buffers to write into.
        std::vector<DequeuedBuffer> taken;
        std::vector<v4l2_buffer> bufs;
        int err = 0;
        for (;;) {
            v4l2_buffer b {};
            b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            b.memory = V4L2_MEMORY_MMAP;
            if (xioctl(_fd, VIDIOC_DQBUF, &b) < 0) {
                err = errno;
                break;
            }
            bufs.push_back(b);
            taken.push_back({b.index, (b.flags & V4L2_BUF_FLAG_ERROR) != 0, b.bytesused});
        }
        if (taken.empty()) {
            if (err != EAGAIN)
                _failed(err);
            // An error or hang-up with nothing to take is a device that will give no more.
            else if (p.revents & (POLLERR | POLLHUP))
                _gone = true;
            if (_gone)
                return false;
            continue;
        }
        const std::optional<size_t> pick = newest_usable(taken, need);
        for (size_t i = 0; i < bufs.size(); ++i)
            if (i != pick && !_queue(bufs[i].index))
                return false;
        if (!pick)
            continue;

        const v4l2_buffer &b = bufs[*pick];
        CardFrame frame;
        const bool ok
            = b.index < _buffers.size() && _convert(_buffers[b.index], b.bytesused, frame);
        const bool monotonic
            = (b.flags & V4L2_BUF_FLAG_TIMESTAMP_MASK) == V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
        const std::optional<double> t
            = monotonic_stamp(b.timestamp.tv_sec, b.timestamp.tv_usec, monotonic, monotonic_now());
        if (!_queue(b.index))
            return false;
        if (!ok)
            continue; // a damaged picture: the next one
        _frame_t = t;
        frame.time = t;
        out = frame;
        return true;
    }
}

bool V4l2Source::_convert(const Buffer &b, uint32_t bytesused, CardFrame &out)
{
    const auto *p = static_cast<const uint8_t *>(b.data);
    const int w = _width, h = _height, stride = int(_stride);
    // The raw formats are taken as they are, in one copy of the card's buffer into fresh memory
    // (the driver fills the buffer again once it is queued back); the display pass decodes
    // them on their way to the window.
    const auto taken = [&](PixelFormat format, size_t bytes) {
        CardFrame f;
        f.format = format;
        f.width = w;
        f.height = h;
        f.colours = _colours;
        // A few bytes more than the driver's: an odd width's last pair of YUYV may end past a
        // row that a driver cut at twice the width.
        f.storage = cv::Mat(1, int(bytes + 16), CV_8U);
        std::memcpy(f.storage.data, p, bytes);
        std::memset(f.storage.data + bytes, 128, 16);
        f.plane[0] = f.storage.data;
        f.stride[0] = stride;
        return f;
    };
    const size_t luma = size_t(stride) * size_t(h);
    const size_t chroma_rows = size_t(h + 1) / 2;
    switch (_code) {
    case V4L2_PIX_FMT_YUYV:
        out = taken(PixelFormat::Yuyv, luma);
        return true;
    case V4L2_PIX_FMT_NV12: {
        CardFrame f = taken(PixelFormat::Nv12, luma + size_t(stride) * chroma_rows);
        f.plane[1] = f.storage.data + luma;
        f.stride[1] = stride;
        out = f;
        return true;
    }
    case V4L2_PIX_FMT_YUV420:
    case V4L2_PIX_FMT_YVU420: {
        const size_t one = size_t(stride / 2) * chroma_rows;
        CardFrame f = taken(PixelFormat::Yuv420, luma + 2 * one);
        const uint8_t *first = f.storage.data + luma, *second = first + one;
        const bool cb_first = _code == V4L2_PIX_FMT_YUV420;
        f.plane[1] = cb_first ? first : second;
        f.plane[2] = cb_first ? second : first;
        f.stride[1] = f.stride[2] = stride / 2;
        out = f;
        return true;
    }
    case V4L2_PIX_FMT_BGR24:
    case V4L2_PIX_FMT_RGB24: {
        const cv::Mat in(h, w, CV_8UC3, const_cast<uint8_t *>(p), size_t(stride));
        Frame f;
        if (_code == V4L2_PIX_FMT_RGB24)
            cv::cvtColor(in, f, cv::COLOR_RGB2BGR);
        else
            f = in.clone();
        out = f;
        return true;
    }
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG: {
        // Some drivers keep writing into a buffer handed out (v4l2loopback's ring does): the
        // picture is taken aside first, which for a compressed one costs next to nothing.
        const size_t n = std::min<size_t>(bytesused, b.length);
        _compressed.assign(p, p + n);
        return _jpeg && _jpeg->decode(_compressed.data(), n, _colours, out);
    }
    default:
        return false;
    }
}
