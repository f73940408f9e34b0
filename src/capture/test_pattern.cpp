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

std::vector<unsigned char> ramp(int n)
{
    std::vector<unsigned char> r(static_cast<size_t>(std::max(n, 0)));
    const long long span = std::max(n - 1, 1);
    for (int i = 0; i < n; ++i)
        r[static_cast<size_t>(i)] = static_cast<unsigned char>(255LL * i / span);
    return r;
}

} // namespace

std::vector<TestPattern::CoverRow> TestPattern::coverage(int width, int height,
                                                         const std::function<void(cv::Mat &)> &draw)
{
    std::vector<CoverRow> rows;
    if (width <= 0 || height <= 0)
        return rows;
    cv::Mat ink(height, width, CV_8UC1, cv::Scalar(0));
    draw(ink);
    for (int y = 0; y < height; ++y) {
        const unsigned char *p = ink.ptr<unsigned char>(y);
        int first = 0, last = width - 1;
        while (first < width && !p[first])
            ++first;
        if (first == width)
            continue;
        while (!p[last])
            --last;
        CoverRow row {y, first, std::vector<unsigned char>(p + first, p + last + 1), 0, 0};
        // The longest run of full coverage, written without blending.
        for (int i = 0, n = int(row.alpha.size()); i < n;) {
            if (row.alpha[size_t(i)] != 255) {
                ++i;
                continue;
            }
            const int start = i;
            while (i < n && row.alpha[size_t(i)] == 255)
                ++i;
            if (i - start > row.full1 - row.full0) {
                row.full0 = start;
                row.full1 = i;
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

namespace {

// Lays white over `f` through a shape's coverage, moved by (dx, dy) and cut to the frame.
void lay_white(Frame &f, const std::vector<TestPattern::CoverRow> &rows, int dx, int dy)
{
    for (const TestPattern::CoverRow &row : rows) {
        const int y = row.y + dy;
        if (y < 0 || y >= f.rows)
            continue;
        unsigned char *px = f.ptr<unsigned char>(y);
        const int n = int(row.alpha.size());
        const int from = std::max(0, -(row.x0 + dx));
        const int to = std::min(n, f.cols - (row.x0 + dx));
        const auto blend = [&](int i) {
            const int a = row.alpha[size_t(i)];
            unsigned char *p = px + 3 * (row.x0 + dx + i);
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<unsigned char>(p[c] + ((255 - p[c]) * a + 127) / 255);
        };
        const int full0 = std::clamp(row.full0, from, std::max(from, to));
        const int full1 = std::clamp(row.full1, full0, std::max(full0, to));
        for (int i = from; i < full0; ++i)
            blend(i);
        if (full1 > full0)
            std::memset(px + 3 * (row.x0 + dx + full0), 255, size_t(3 * (full1 - full0)));
        for (int i = full1; i < to; ++i)
            blend(i);
    }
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
    , _radius(std::max(height, 0) / 10)
{
    const size_t row_bytes = _gx.size() * 3;
    _blue_row.assign(row_bytes, 0);
    _green_mask.assign(row_bytes, 0);
    for (size_t x = 0; x < _gx.size(); ++x) {
        _blue_row[3 * x] = _gx[x];
        _green_mask[3 * x + 1] = 255;
    }

    // Drawn once in white on black, each shape's pixels hold how much of the white covers them,
    // whatever lies beneath; blending white by that much gives the antialiased drawing on any
    // background. The disc only moves sideways by whole pixels, so its coverage is one.
    _text = coverage(width, height, [&](cv::Mat &ink) {
        cv::putText(ink, TEXT, {TEXT_MARGIN, height - TEXT_MARGIN}, cv::FONT_HERSHEY_SIMPLEX,
                    TEXT_SCALE, cv::Scalar(255), TEXT_THICKNESS, cv::LINE_AA);
    });
    const int side = 2 * _radius + 5;
    _disc = coverage(side, side, [&](cv::Mat &ink) {
        cv::circle(ink, {_radius + 2, _radius + 2}, _radius, cv::Scalar(255), cv::FILLED,
                   cv::LINE_AA);
    });
}

bool TestPattern::read(CardFrame &out)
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
    lay_white(f, _disc, cx - (_radius + 2), height / 2 - (_radius + 2));
    lay_white(f, _text, 0, 0);
    return f;
}
