#pragma once

#include "frame_source.h"

#include <opencv2/videoio.hpp>

// A capture device opened through OpenCV. "DSHOW" and "MSMF" pick DirectShow and Media
// Foundation on Windows; elsewhere both labels open through V4L2. Worker thread only.
class OpenCvSource : public FrameSource
{
public:
    OpenCvSource(int device_index, int width, int height, int fps, const std::string &codec,
                 const std::string &backend);

    bool read(Frame &out) override;
    void release() override;
    bool is_opened() const override;
    double driver_fps() const override;

    // The backend API that a backend label opens with on this platform.
    static int api_for(const std::string &backend);

private:
    cv::VideoCapture _cap;
};

// Whether a frame a backend handed back must be copied before it may be published: when it does
// not own its pixels (a header over the backend's memory), when the backend still holds another
// reference to its buffer (it would refill it at its next read), or when its rows are not
// contiguous. Any thread.
bool needs_copy(const Frame &f);

// The program's own factory: the OpenCV device for a device index, the pattern otherwise.
SourceFactory default_source_factory();

// OpenCV's V4L2 backend waits 10 s for a frame unless told otherwise, and reads that setting
// once, before its first capture opens. Bounding it well under the 2 s loss threshold keeps a
// stalled card reported and stop() prompt. Call on the GUI thread before the worker starts;
// a value the user set is kept.
void bound_capture_read_wait();
