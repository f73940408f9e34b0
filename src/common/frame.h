#pragma once

#include <opencv2/core/mat.hpp>

// A captured picture: 8-bit BGR (CV_8UC3), rows contiguous. Frames are shared by reference
// counting; once a frame has been published by the capture worker nobody writes into it again,
// so every source read must produce a freshly allocated Mat.
using Frame = cv::Mat;
