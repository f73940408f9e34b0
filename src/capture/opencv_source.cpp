#include "opencv_source.h"

#ifndef _WIN32
#include "v4l2_source.h"
#endif

#include <cmath>
#include <exception>

namespace {

// OpenCV takes the FOURCC to the system as given: V4L2 knows YUY2 as YUYV, and would answer
// with a format of its own choosing.
std::string system_fourcc(const std::string &codec)
{
#ifndef _WIN32
    if (codec == "YUY2")
        return "YUYV";
#endif
    return (codec + "    ").substr(0, 4);
}

} // namespace

OpenCvSource::OpenCvSource(int device_index, int width, int height, int fps,
                           const std::string &codec, const std::string &backend)
{
    _cap.open(device_index, api_for(backend));
    const std::string c = system_fourcc(codec);
    _cap.set(cv::CAP_PROP_FOURCC, cv::VideoWriter::fourcc(c[0], c[1], c[2], c[3]));
    _cap.set(cv::CAP_PROP_FRAME_WIDTH, width);
    _cap.set(cv::CAP_PROP_FRAME_HEIGHT, height);
    _cap.set(cv::CAP_PROP_FPS, fps);
    _cap.set(cv::CAP_PROP_BUFFERSIZE, 1);
}

bool OpenCvSource::read(CardFrame &out)
{
    // A fresh Mat per read: reading into `out` would reuse the buffer of a frame that may
    // already be published.
    Frame f;
    const bool ok = _cap.read(f);
    // A backend may hand back its own buffer, which it refills at the next read, under a frame
    // already on screen.
    if (needs_copy(f))
        f = f.clone();
    out = f;
    return ok;
}

void OpenCvSource::release()
{
    _cap.release();
}

bool OpenCvSource::is_opened() const
{
    return _cap.isOpened();
}

double OpenCvSource::driver_fps() const
{
    return _cap.get(cv::CAP_PROP_FPS);
}

std::optional<VideoMode> OpenCvSource::granted() const
{
    if (!_cap.isOpened())
        return std::nullopt;
    const auto code = uint32_t(std::lround(_cap.get(cv::CAP_PROP_FOURCC)));
    std::string label;
    for (int i = 0; i < 4; ++i)
        label += char((code >> (8 * i)) & 0xFF);
    if (label == "YUYV")
        label = "YUY2";
    // A backend that cannot tell gives nothing readable: the format is then left out.
    for (char ch : label)
        if (ch < ' ' || ch > '~')
            label.clear();
    return VideoMode {label, int(_cap.get(cv::CAP_PROP_FRAME_WIDTH)),
                      int(_cap.get(cv::CAP_PROP_FRAME_HEIGHT)), _cap.get(cv::CAP_PROP_FPS)};
}

int OpenCvSource::api_for(const std::string &backend)
{
#ifdef _WIN32
    return backend == "MSMF" ? cv::CAP_MSMF : cv::CAP_DSHOW;
#else
    (void)backend;
    return cv::CAP_V4L2;
#endif
}

FrameSource *orlavo_open_device(const CaptureConfig &c)
{
#ifndef _WIN32
    // The card straight through V4L2 first; OpenCV's capture where that cannot be set up (a
    // multi-planar driver, a format the program cannot decode, a refusal).
    try {
        return new V4l2Source(c);
    } catch (const V4l2Missing &) {
        // No node: nothing to open, which the worker takes as a card not there. OpenCV would
        // find nothing either, and say so on the console.
        return nullptr;
    } catch (const V4l2Refused &) {
        // The card took the format but would not stream: OpenCV would meet the same refusal, or
        // get past a passing one and decode the pictures its own way, deaf to the colour
        // choices. The worker says why and opens the card again.
        throw;
    } catch (const std::exception &) {
        // Set up otherwise: OpenCV's capture below.
    }
#endif
    return new OpenCvSource(*c.device_index, c.width, c.height, c.fps, c.codec, c.backend);
}
