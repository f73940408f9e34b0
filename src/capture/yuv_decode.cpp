#include "yuv_decode.h"
#include "yuv_kernels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {

int16_t fixed(double v)
{
    return int16_t(std::lround(v));
}

int sat16(int v)
{
    return std::clamp(v, -32768, 32767);
}

int mulhrs(int a, int k)
{
    return (a * k + (1 << 14)) >> 15;
}

uint8_t level(int channel)
{
    return uint8_t(std::clamp(channel >> 6, 0, 255));
}

// One pixel from its luma and its doubled chroma (yuv_kernels.h).
inline void put(uint8_t *d, int y, int cb2, int cr2, const YuvCoefficients &k)
{
    const int yt = mulhrs(y << 7, k.ky) + k.y_add;
    const int u = (cb2 - 256) * 128, v = (cr2 - 256) * 128;
    d[0] = level(sat16(yt + mulhrs(u, k.b_u)));
    d[1] = level(sat16(yt + sat16(mulhrs(u, k.g_u) + mulhrs(v, k.g_v))));
    d[2] = level(sat16(yt + mulhrs(v, k.r_v)));
}

std::atomic<bool> kernels_on {true};

Frame fresh(int width, int height)
{
    if (width <= 0 || height <= 0)
        return Frame();
    return Frame(height, width, CV_8UC3);
}

} // namespace

YuvCoefficients yuv_coefficients(Colorimetry c)
{
    const auto [kr, kb] = luma_weights(c.matrix);
    const double kg = 1.0 - kr - kb;
    const bool limited = c.range == YuvRange::Limited;
    const double y_scale = limited ? 255.0 / 219.0 : 1.0;
    const double c_scale = limited ? 255.0 / 224.0 : 1.0;
    const double y_offset = limited ? 16.0 : 0.0;
    // Per unit of (C − 128), in levels; the doubled chroma's step is half of it, and the 7-bit
    // shift of u and v against the 15 of the multiply leaves 2^13 · 2 · 64 / 2 = 2^13.
    const double unit = 8192.0 * c_scale;
    YuvCoefficients k;
    k.ky = fixed(y_scale * 16384.0);
    k.y_add = fixed(32.0 - y_offset * y_scale * 64.0);
    k.r_v = fixed(2.0 * (1.0 - kr) * unit);
    k.b_u = fixed(2.0 * (1.0 - kb) * unit);
    k.g_u = fixed(-2.0 * kb * (1.0 - kb) / kg * unit);
    k.g_v = fixed(-2.0 * kr * (1.0 - kr) / kg * unit);
    return k;
}

void yuyv_row_plain(const uint8_t *src, uint8_t *dst, int x0, int width, const YuvCoefficients &k)
{
    const int pairs = (width + 1) / 2;
    for (int x = x0; x < width; ++x) {
        const int i = x / 2;
        const uint8_t *p = src + 4 * i;
        int cb2 = 2 * p[1], cr2 = 2 * p[3];
        if (x & 1) {
            const uint8_t *n = i + 1 < pairs ? p + 4 : p;
            cb2 = p[1] + n[1];
            cr2 = p[3] + n[3];
        }
        put(dst + 3 * x, p[2 * (x & 1)], cb2, cr2, k);
    }
}

void nv12_row_plain(const uint8_t *y, const uint8_t *uv, uint8_t *dst, int x0, int width,
                    const YuvCoefficients &k)
{
    const int pairs = (width + 1) / 2;
    for (int x = x0; x < width; ++x) {
        const int i = x / 2;
        const uint8_t *p = uv + 2 * i;
        int cb2 = 2 * p[0], cr2 = 2 * p[1];
        if (x & 1) {
            const uint8_t *n = i + 1 < pairs ? p + 2 : p;
            cb2 = p[0] + n[0];
            cr2 = p[1] + n[1];
        }
        put(dst + 3 * x, y[x], cb2, cr2, k);
    }
}

void planar_row_plain(const uint8_t *y, const uint8_t *cb, const uint8_t *cr, uint8_t *dst, int x0,
                      int width, bool half, const YuvCoefficients &k)
{
    for (int x = x0; x < width; ++x) {
        const int i = half ? x / 2 : x;
        put(dst + 3 * x, y[x], 2 * cb[i], 2 * cr[i], k);
    }
}

bool yuv_kernels_available()
{
    return kernels_on.load(std::memory_order_relaxed) && yuv_kernels_supported();
}

void set_yuv_kernels_enabled(bool enabled)
{
    kernels_on.store(enabled, std::memory_order_relaxed);
}

void decode_yuyv(const uint8_t *src, int stride, int width, int height, Colorimetry c, Frame &out)
{
    Frame f = fresh(width, height);
    const YuvCoefficients k = yuv_coefficients(c);
    const bool fast = yuv_kernels_available();
    for (int r = 0; r < f.rows; ++r) {
        const uint8_t *s = src + ptrdiff_t(r) * stride;
        uint8_t *d = f.ptr<uint8_t>(r);
        yuyv_row_plain(s, d, fast ? yuyv_row_avx2(s, d, width, k) : 0, width, k);
    }
    out = f;
}

void decode_nv12(const uint8_t *y, int y_stride, const uint8_t *uv, int uv_stride, int width,
                 int height, Colorimetry c, Frame &out)
{
    Frame f = fresh(width, height);
    const YuvCoefficients k = yuv_coefficients(c);
    const bool fast = yuv_kernels_available();
    for (int r = 0; r < f.rows; ++r) {
        const uint8_t *ys = y + ptrdiff_t(r) * y_stride;
        const uint8_t *uvs = uv + ptrdiff_t(r / 2) * uv_stride;
        uint8_t *d = f.ptr<uint8_t>(r);
        nv12_row_plain(ys, uvs, d, fast ? nv12_row_avx2(ys, uvs, d, width, k) : 0, width, k);
    }
    out = f;
}

void decode_planar(const uint8_t *y, int y_stride, const uint8_t *cb, int cb_stride,
                   const uint8_t *cr, int cr_stride, int width, int height, ChromaLayout layout,
                   Colorimetry c, Frame &out)
{
    Frame f = fresh(width, height);
    const YuvCoefficients k = yuv_coefficients(c);
    const bool fast = yuv_kernels_available();
    const bool half = layout != ChromaLayout::S444;
    const int v_shift = layout == ChromaLayout::S420 ? 1 : 0;
    for (int r = 0; r < f.rows; ++r) {
        const uint8_t *ys = y + ptrdiff_t(r) * y_stride;
        const uint8_t *cbs = cb + ptrdiff_t(r >> v_shift) * cb_stride;
        const uint8_t *crs = cr + ptrdiff_t(r >> v_shift) * cr_stride;
        uint8_t *d = f.ptr<uint8_t>(r);
        const int done = fast ? planar_row_avx2(ys, cbs, crs, d, width, half, k) : 0;
        planar_row_plain(ys, cbs, crs, d, done, width, half, k);
    }
    out = f;
}

namespace {

int round_up(int v, int align)
{
    return (v + align - 1) / align * align;
}

} // namespace

CardFrame allocate_card_frame(PixelFormat format, int width, int height, Colorimetry c, int align)
{
    if (width <= 0 || height <= 0)
        return CardFrame();
    if (format == PixelFormat::Bgr)
        return CardFrame(Frame(height, width, CV_8UC3));
    CardFrame f;
    f.format = format;
    f.width = width;
    f.height = height;
    f.colours = c;
    const int cw = (width + 1) / 2, ch = (height + 1) / 2;
    int rows[3] = {height, 0, 0};
    switch (format) {
    case PixelFormat::Yuyv:
        f.stride[0] = round_up(4 * cw, align);
        break;
    case PixelFormat::Nv12:
        f.stride[0] = round_up(width, align);
        f.stride[1] = round_up(2 * cw, align);
        rows[1] = ch;
        break;
    case PixelFormat::Yuv420:
    case PixelFormat::Yuv422:
    case PixelFormat::Yuv444: {
        const bool half_w = format != PixelFormat::Yuv444;
        f.stride[0] = round_up(width, align);
        f.stride[1] = f.stride[2] = round_up(half_w ? cw : width, align);
        rows[1] = rows[2] = format == PixelFormat::Yuv420 ? ch : height;
        // A JPEG decoder fills whole chroma samples' worth of luma: an odd height's last line
        // twice over, into a row of its own.
        if (format == PixelFormat::Yuv420)
            rows[0] = 2 * ch;
        break;
    }
    case PixelFormat::Bgr:
        break;
    }
    size_t bytes = 0;
    for (int i = 0; i < 3; ++i)
        bytes += size_t(f.stride[i]) * size_t(rows[i]);
    f.storage = cv::Mat(1, int(bytes), CV_8U);
    size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        if (rows[i] == 0)
            continue;
        f.plane[i] = f.storage.data + at;
        at += size_t(f.stride[i]) * size_t(rows[i]);
    }
    return f;
}

void decode_frame_row(const CardFrame &f, int y, int x0, int x1, uint8_t *row)
{
    // From an even column, so that pairs start where the frame's do, up to one pixel past x1
    // (an odd pixel's chroma is the mean with the next pair's, which the row's end would
    // otherwise leave out) and no further than the frame.
    const int a = x0 & ~1;
    const int end = std::min(f.width, x1 + 1);
    if (a >= end)
        return;
    const int n = end - a;
    const YuvCoefficients k = yuv_coefficients(f.colours);
    const bool fast = yuv_kernels_available();
    uint8_t *d = row + 3 * size_t(a);
    switch (f.format) {
    case PixelFormat::Yuyv: {
        const uint8_t *s = f.plane[0] + ptrdiff_t(y) * f.stride[0] + 2 * a;
        yuyv_row_plain(s, d, fast ? yuyv_row_avx2(s, d, n, k) : 0, n, k);
        return;
    }
    case PixelFormat::Nv12: {
        const uint8_t *ys = f.plane[0] + ptrdiff_t(y) * f.stride[0] + a;
        const uint8_t *uvs = f.plane[1] + ptrdiff_t(y / 2) * f.stride[1] + a;
        nv12_row_plain(ys, uvs, d, fast ? nv12_row_avx2(ys, uvs, d, n, k) : 0, n, k);
        return;
    }
    case PixelFormat::Yuv420:
    case PixelFormat::Yuv422:
    case PixelFormat::Yuv444: {
        const bool half = f.format != PixelFormat::Yuv444;
        const int cy = f.format == PixelFormat::Yuv420 ? y / 2 : y;
        const int cx = half ? a / 2 : a;
        const uint8_t *ys = f.plane[0] + ptrdiff_t(y) * f.stride[0] + a;
        const uint8_t *cb = f.plane[1] + ptrdiff_t(cy) * f.stride[1] + cx;
        const uint8_t *cr = f.plane[2] + ptrdiff_t(cy) * f.stride[2] + cx;
        const int done = fast ? planar_row_avx2(ys, cb, cr, d, n, half, k) : 0;
        planar_row_plain(ys, cb, cr, d, done, n, half, k);
        return;
    }
    case PixelFormat::Bgr:
        std::memcpy(row + 3 * size_t(x0), f.plane[0] + ptrdiff_t(y) * f.stride[0] + 3 * x0,
                    3 * size_t(x1 - x0));
        return;
    }
}

Frame decode_frame(const CardFrame &f)
{
    if (f.empty())
        return Frame();
    if (f.is_bgr())
        return f.bgr();
    Frame out = fresh(f.width, f.height);
    for (int y = 0; y < f.height; ++y)
        decode_frame_row(f, y, 0, f.width, out.ptr<uint8_t>(y));
    return out;
}
