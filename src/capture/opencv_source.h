#pragma once

#include "frame_source.h"

#include <opencv2/videoio.hpp>

#ifdef _WIN32
#define ORLAVO_DEVICE_EXPORT __declspec(dllexport)
#else
#define ORLAVO_DEVICE_EXPORT __attribute__((visibility("default")))
#endif

// A capture device opened through OpenCV. "DSHOW" and "MSMF" pick DirectShow and Media
// Foundation on Windows; elsewhere both labels open through OpenCV's V4L2 backend, the fallback
// for a card that V4l2Source cannot set up. Worker thread only.
class OpenCvSource : public FrameSource
{
public:
    OpenCvSource(int device_index, int width, int height, int fps, const std::string &codec,
                 const std::string &backend);

    bool read(CardFrame &out) override;
    void release() override;
    bool is_opened() const override;
    double driver_fps() const override;
    std::optional<VideoMode> granted() const override;

    // The backend API that a backend label opens with on this platform.
    static int api_for(const std::string &backend);

private:
    cv::VideoCapture _cap;
};

// The device module's entry point (see device_module.h): a new device source for `c`, whose
// device_index is set: on Linux a V4l2Source, else (and where that fails) an OpenCvSource; null
// on Linux when the card has no device node. The caller owns the result.
extern "C" ORLAVO_DEVICE_EXPORT FrameSource *orlavo_open_device(const CaptureConfig &c);
