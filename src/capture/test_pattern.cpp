#include "test_pattern.h"

#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cmath>
#include <thread>

namespace {

std::vector<unsigned char> ramp(int n)
{
    std::vector<unsigned char> r(static_cast<size_t>(std::max(n, 0)));
    const long long span = std::max(n - 1, 1);
    for (int i = 0; i < n; ++i)
        r[static_cast<size_t>(i)] = static_cast<unsigned char>(255LL * i / span);
    return r;
}

} // namespace

TestPattern::TestPattern(int width, int height, int fps, Clock clock)
    : width(width)
    , height(height)
    , fps(fps)
    , _clock(std::move(clock))
    , _t0(_clock())
    , _gx(ramp(width))
    , _gy(ramp(height))
{ }

bool TestPattern::read(Frame &out)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(1.0 / std::max(fps, 1)));
    out = render(_clock() - _t0);
    return true;
}

Frame TestPattern::render(double t) const
{
    Frame f(height, width, CV_8UC3);
    const auto red = static_cast<unsigned char>(static_cast<int>(127.0 + 127.0 * std::sin(t)));
    for (int y = 0; y < height; ++y) {
        auto *px = f.ptr<unsigned char>(y);
        const unsigned char green = _gy[static_cast<size_t>(y)];
        for (int x = 0; x < width; ++x, px += 3) {
            px[0] = _gx[static_cast<size_t>(x)];
            px[1] = green;
            px[2] = red;
        }
    }
    const int cx = static_cast<int>(width * (0.5 + 0.35 * std::sin(0.8 * t)));
    const cv::Scalar white(255, 255, 255);
    cv::circle(f, {cx, height / 2}, height / 10, white, cv::FILLED);
    cv::putText(f, "DEMO", {40, height - 40}, cv::FONT_HERSHEY_SIMPLEX, 2.0, white, 3);
    return f;
}
