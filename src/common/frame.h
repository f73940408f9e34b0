#pragma once

#include <opencv2/core/mat.hpp>

// A picture: 8-bit BGR (CV_8UC3), rows contiguous, or a display frame of B, G, R, 255 (CV_8UC4).
// A source's frame in its own format is a CardFrame (card_frame.h). Frames are shared by
// reference counting; once a frame has been published by the capture worker nobody writes into
// it again, so every source read must produce a freshly allocated Mat.
using Frame = cv::Mat;
