#include "opencv_source.h"

OpenCvSource::OpenCvSource(int device_index, int width, int height, int fps,
                           const std::string &codec, const std::string &backend)
{
    _cap.open(device_index, api_for(backend));
    std::string c = (codec + "    ").substr(0, 4);
    _cap.set(cv::CAP_PROP_FOURCC, cv::VideoWriter::fourcc(c[0], c[1], c[2], c[3]));
    _cap.set(cv::CAP_PROP_FRAME_WIDTH, width);
    _cap.set(cv::CAP_PROP_FRAME_HEIGHT, height);
    _cap.set(cv::CAP_PROP_FPS, fps);
    _cap.set(cv::CAP_PROP_BUFFERSIZE, 1);
}

bool OpenCvSource::read(Frame &out)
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
    return new OpenCvSource(*c.device_index, c.width, c.height, c.fps, c.codec, c.backend);
}
