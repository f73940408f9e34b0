#include "frame_ops.h"

#include "common/rounding.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <vector>

Letterbox letterbox(int pw, int ph, int iw, int ih)
{
    Letterbox b;
    b.scale = std::min(double(pw) / iw, double(ph) / ih);
    b.dw = std::max(1, round_even(iw * b.scale));
    b.dh = std::max(1, round_even(ih * b.scale));
    b.x = (pw - b.dw) / 2;
    b.y = (ph - b.dh) / 2; // never negative: iw·scale ≤ pw, so rounding cannot pass pw
    return b;
}

Letterbox pixel_letterbox(int pw, int ph, int iw, int ih)
{
    const int k = std::min(pw / iw, ph / ih);
    if (k < 1)
        return letterbox(pw, ph, iw, ih);
    Letterbox b;
    b.scale = k;
    b.dw = iw * k;
    b.dh = ih * k;
    b.x = round_even((pw - b.dw) / 2.0);
    b.y = round_even((ph - b.dh) / 2.0);
    return b;
}

Frame scale_for_display(const Frame &img, const Letterbox &b)
{
    if (b.dw == img.cols && b.dh == img.rows)
        return img;
    Frame out;
    cv::resize(img, out, cv::Size(b.dw, b.dh), 0, 0,
               b.scale < 1.0 ? cv::INTER_LINEAR : cv::INTER_CUBIC);
    return out;
}

std::optional<Lut> make_lut(int bright, double contrast)
{
    if (bright == 0 && contrast == 1.0)
        return std::nullopt;
    Lut t {};
    const float c = static_cast<float>(contrast);
    for (int x = 0; x < 256; ++x) {
        float v = (static_cast<float>(x) - 128.0f) * c + 128.0f + static_cast<float>(bright);
        v = std::clamp(v, 0.0f, 255.0f);
        t[static_cast<size_t>(x)] = static_cast<unsigned char>(v);
    }
    return t;
}

Frame apply_adjust(const Frame &img, const std::optional<Lut> &lut, double sat)
{
    Frame out = img;
    if (lut) {
        Frame mapped;
        cv::LUT(out, cv::Mat(1, 256, CV_8U, const_cast<unsigned char *>(lut->data())), mapped);
        out = mapped;
    }
    if (sat != 1.0) {
        Frame grey1, grey3, blended;
        cv::cvtColor(out, grey1, cv::COLOR_BGR2GRAY);
        cv::cvtColor(grey1, grey3, cv::COLOR_GRAY2BGR);
        cv::addWeighted(out, sat, grey3, 1.0 - sat, 0.0, blended);
        out = blended;
    }
    return out;
}

namespace {

// box_mean below into `out`, with column sums of type Sum.
template<class Sum> Frame box_mean_rows(const Frame &src, Frame &out, int kx, int ky, float scale)
{
    const int cn = src.channels();
    const int w = out.cols, h = out.rows;
    const int row_bytes = src.cols * cn;
    std::vector<Sum> sums(static_cast<size_t>(row_bytes));
    for (int y = 0; y < h; ++y) {
        std::fill(sums.begin(), sums.end(), Sum(0));
        for (int k = 0; k < ky; ++k) {
            const uchar *s = src.ptr<uchar>(y * ky + k);
            Sum *acc = sums.data();
            for (int i = 0; i < row_bytes; ++i)
                acc[i] = Sum(acc[i] + s[i]);
        }
        uchar *d = out.ptr<uchar>(y);
        const Sum *acc = sums.data();
        for (int x = 0; x < w; ++x, d += 3) {
            int b = 0, g = 0, r = 0;
            for (int k = 0; k < kx; ++k, acc += cn) {
                b += acc[0];
                g += acc[1];
                r += acc[2];
            }
            d[0] = cv::saturate_cast<uchar>(float(b) * scale);
            d[1] = cv::saturate_cast<uchar>(float(g) * scale);
            d[2] = cv::saturate_cast<uchar>(float(r) * scale);
        }
    }
    return out;
}

// INTER_AREA's result for whole reduction factors kx × ky (not both 2, where the library takes a
// path of its own): the mean of each block, rounded as the library rounds it. Reads the first
// three channels of a BGR or B, G, R, 255 picture and gives BGR, in one pass over the picture.
Frame box_mean(const Frame &src, int kx, int ky)
{
    const int w = src.cols / kx, h = src.rows / ky;
    const float scale = 1.f / float(kx * ky);
    Frame out(h, w, CV_8UC3);
    // Column sums over whole rows of bytes, fourth channel included, so that the loop is one
    // the compiler turns into vector adds: of 16-bit words while ky rows of 255 fit in one,
    // twice as many a step as 32-bit ones.
    if (ky * 255 <= 65535)
        return box_mean_rows<uint16_t>(src, out, kx, ky, scale);
    return box_mean_rows<int>(src, out, kx, ky, scale);
}

} // namespace

Frame backdrop_thumb(const Frame &display, int tw, int th)
{
    const int kx = display.cols / tw, ky = display.rows / th;
    if (kx * tw == display.cols && ky * th == display.rows && !(kx == 2 && ky == 2))
        return box_mean(display, kx, ky);
    Frame thumb;
    cv::resize(display, thumb, cv::Size(tw, th), 0, 0, cv::INTER_AREA);
    if (thumb.channels() == 4) // a display frame of B, G, R, 255: dropped at thumb size
        cv::cvtColor(thumb, thumb, cv::COLOR_BGRA2BGR);
    return thumb;
}

BackdropSize backdrop_size(int view_w, int view_h, int div)
{
    return {std::max(2, view_w / div), std::max(2, view_h / div)};
}

Frame build_backdrop(const Frame &picture, const QRectF &geom, int view_w, int view_h, int div,
                     const std::function<Frame(const Frame &)> &adjust)
{
    const BackdropSize s = backdrop_size(view_w, view_h, div);
    Frame canvas(s.h, s.w, CV_8UC3, cv::Scalar::all(0));

    const int tx = round_even(geom.x() / div);
    const int ty = round_even(geom.y() / div);
    const int tw = std::max(1, round_even(geom.width() / div));
    const int th = std::max(1, round_even(geom.height() / div));
    Frame thumb = backdrop_thumb(picture, tw, th);
    if (adjust)
        thumb = adjust(thumb);

    const int x0 = std::max(0, tx), y0 = std::max(0, ty);
    const int x1 = std::min(s.w, tx + tw), y1 = std::min(s.h, ty + th);
    if (x1 > x0 && y1 > y0)
        thumb(cv::Rect(x0 - tx, y0 - ty, x1 - x0, y1 - y0))
            .copyTo(canvas(cv::Rect(x0, y0, x1 - x0, y1 - y0)));

    Frame blurred, out;
    cv::GaussianBlur(canvas, blurred, cv::Size(0, 0), 1.8, 1.8);
    cv::convertScaleAbs(blurred, out, 1.1, 4);
    return out;
}
