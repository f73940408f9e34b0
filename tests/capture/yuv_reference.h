#pragma once

// The colour decode in double precision, from the standards' definitions, for the tests and the
// decode benchmark to hold the fixed-point decode against: the same chroma samples placed the
// same way (yuv_decode.h), every step exact until the final rounding.

#include "capture/yuv_decode.h"
#include "common/colorimetry.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace yuv_reference {

struct Weights
{
    double kr, kb;
};

inline Weights weights(YuvMatrix m)
{
    switch (m) {
    case YuvMatrix::Bt601:
        return {0.299, 0.114};
    case YuvMatrix::Bt709:
        return {0.2126, 0.0722};
    case YuvMatrix::Bt2020:
        return {0.2627, 0.0593};
    }
    return {0, 0};
}

struct Scales
{
    double y_offset, y_scale, c_scale; // Y = offset + scale·E'y, C = 128 + scale·E'c
};

inline Scales scales(YuvRange r)
{
    return r == YuvRange::Limited ? Scales {16, 219, 224} : Scales {0, 255, 255};
}

struct Triple
{
    double a, b, c;
};

// R, G, B in levels (0–255) to unrounded Y, Cb, Cr.
inline Triple encode(Colorimetry col, double r, double g, double b)
{
    const auto [kr, kb] = weights(col.matrix);
    const auto s = scales(col.range);
    const double R = r / 255, G = g / 255, B = b / 255;
    const double ey = kr * R + (1 - kr - kb) * G + kb * B;
    const double epb = (B - ey) / (2 * (1 - kb)), epr = (R - ey) / (2 * (1 - kr));
    return {s.y_offset + s.y_scale * ey, 128 + s.c_scale * epb, 128 + s.c_scale * epr};
}

inline uint8_t to_byte(double v)
{
    return uint8_t(std::clamp(std::lround(v), 0L, 255L));
}

// Y, Cb, Cr (any real values) to unrounded R, G, B in levels.
inline Triple decode(Colorimetry col, double y, double cb, double cr)
{
    const auto [kr, kb] = weights(col.matrix);
    const double kg = 1 - kr - kb;
    const auto s = scales(col.range);
    const double ey = (y - s.y_offset) / s.y_scale;
    const double epb = (cb - 128) / s.c_scale, epr = (cr - 128) / s.c_scale;
    const double R = ey + 2 * (1 - kr) * epr, B = ey + 2 * (1 - kb) * epb;
    const double G = (ey - kr * R - kb * B) / kg;
    return {255 * R, 255 * G, 255 * B};
}

inline void put(cv::Vec3b &px, Colorimetry col, double y, double cb, double cr)
{
    const Triple t = decode(col, y, cb, cr);
    px = cv::Vec3b(to_byte(t.c), to_byte(t.b), to_byte(t.a));
}

// Co-sited chroma of pixel x from a row's samples at(i), i < pairs.
template<class At> double cosited(At at, int x, int pairs)
{
    const int i = x / 2;
    if (x % 2 == 0 || i + 1 >= pairs)
        return at(i);
    return (at(i) + at(i + 1)) / 2.0;
}

inline cv::Mat yuyv(const uint8_t *src, int stride, int w, int h, Colorimetry col)
{
    cv::Mat out(h, w, CV_8UC3);
    const int pairs = (w + 1) / 2;
    for (int y = 0; y < h; ++y) {
        const uint8_t *row = src + ptrdiff_t(y) * stride;
        for (int x = 0; x < w; ++x) {
            const double cb = cosited([&](int i) { return row[4 * i + 1]; }, x, pairs);
            const double cr = cosited([&](int i) { return row[4 * i + 3]; }, x, pairs);
            put(out.at<cv::Vec3b>(y, x), col, row[4 * (x / 2) + 2 * (x % 2)], cb, cr);
        }
    }
    return out;
}

inline cv::Mat nv12(const uint8_t *yp, int y_stride, const uint8_t *uv, int uv_stride, int w, int h,
                    Colorimetry col)
{
    cv::Mat out(h, w, CV_8UC3);
    const int pairs = (w + 1) / 2;
    for (int y = 0; y < h; ++y) {
        const uint8_t *c = uv + ptrdiff_t(y / 2) * uv_stride;
        for (int x = 0; x < w; ++x) {
            const double cb = cosited([&](int i) { return c[2 * i]; }, x, pairs);
            const double cr = cosited([&](int i) { return c[2 * i + 1]; }, x, pairs);
            put(out.at<cv::Vec3b>(y, x), col, yp[ptrdiff_t(y) * y_stride + x], cb, cr);
        }
    }
    return out;
}

inline cv::Mat planar(const uint8_t *yp, int y_stride, const uint8_t *cb, int cb_stride,
                      const uint8_t *cr, int cr_stride, int w, int h, ChromaLayout layout,
                      Colorimetry col)
{
    cv::Mat out(h, w, CV_8UC3);
    const int hs = layout == ChromaLayout::S444 ? 0 : 1;
    const int vs = layout == ChromaLayout::S420 ? 1 : 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const ptrdiff_t bi = ptrdiff_t(y >> vs) * cb_stride + (x >> hs);
            const ptrdiff_t ri = ptrdiff_t(y >> vs) * cr_stride + (x >> hs);
            put(out.at<cv::Vec3b>(y, x), col, yp[ptrdiff_t(y) * y_stride + x], cb[bi], cr[ri]);
        }
    return out;
}

// The largest difference of any channel of two frames of the same size.
inline int max_difference(const cv::Mat &a, const cv::Mat &b)
{
    cv::Mat d;
    cv::absdiff(a, b, d);
    double m = 0;
    cv::minMaxLoc(d.reshape(1), nullptr, &m);
    return int(m);
}

} // namespace yuv_reference
