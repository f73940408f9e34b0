#include "test_pattern.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

const char *const TEXT = "DEMO";
constexpr int TEXT_MARGIN = 40; // from the left and bottom edges to the text's baseline corner
constexpr double TEXT_SCALE = 2.0;
constexpr int TEXT_THICKNESS = 3;
const cv::Scalar WHITE(255, 255, 255);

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
{
    const size_t row_bytes = _gx.size() * 3;
    _blue_row.assign(row_bytes, 0);
    _green_mask.assign(row_bytes, 0);
    for (size_t x = 0; x < _gx.size(); ++x) {
        _blue_row[3 * x] = _gx[x];
        _green_mask[3 * x + 1] = 255;
    }

    // The text is drawn without antialiasing, so the pixels it covers do not depend on what lies
    // beneath: drawing it once on black tells which pixels every frame must turn white.
    if (width <= 0 || height <= 0)
        return;
    cv::Mat ink(height, width, CV_8UC1, cv::Scalar(0));
    cv::putText(ink, TEXT, {TEXT_MARGIN, height - TEXT_MARGIN}, cv::FONT_HERSHEY_SIMPLEX,
                TEXT_SCALE, cv::Scalar(255), TEXT_THICKNESS);
    for (int y = 0; y < height; ++y) {
        const unsigned char *p = ink.ptr<unsigned char>(y);
        for (int x = 0; x < width;) {
            if (!p[x]) {
                ++x;
                continue;
            }
            const int x0 = x;
            while (x < width && p[x])
                ++x;
            _text.push_back({y, x0, x});
        }
    }
}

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

    // This moment's row with green left at 0; each row of the frame adds its own green to it in
    // one pass that the compiler vectorises.
    std::vector<unsigned char> row = _blue_row;
    for (size_t i = 2; i < row.size(); i += 3)
        row[i] = red;
    const size_t n = row.size();
    const unsigned char *base = row.data();
    const unsigned char *mask = _green_mask.data();
    for (int y = 0; y < height; ++y) {
        unsigned char *__restrict px = f.ptr<unsigned char>(y);
        const unsigned char green = _gy[static_cast<size_t>(y)];
        for (size_t i = 0; i < n; ++i)
            px[i] = static_cast<unsigned char>(base[i] | (mask[i] & green));
    }

    const int cx = static_cast<int>(width * (0.5 + 0.35 * std::sin(0.8 * t)));
    cv::circle(f, {cx, height / 2}, height / 10, WHITE, cv::FILLED);
    for (const Span &s : _text)
        std::memset(f.ptr<unsigned char>(s.y) + 3 * s.x0, 255, size_t(3 * (s.x1 - s.x0)));
    return f;
}
