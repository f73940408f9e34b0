// Colour decode figures at 1920 × 1080 on one thread: the median time of one frame from a
// card's YUYV, NV12 and 4:2:2 planes to a fresh BGR frame, ours with the AVX2 rows and the plain
// ones, beside OpenCV's cvtColor (BT.601 limited only) and libyuv (where the build found it);
// and how far each lands from the exact decode of the same samples. Then Motion-JPEG at quality
// 90: MjpegDecoder's decode to the planes (what the capture thread does) and their decode to
// BGR, TurboJPEG's decode to planes alone and its own decode to BGR.
//   bench_decode [runs]   (default 200)
#include "capture/mjpeg_decoder.h"
#include "capture/yuv_decode.h"
#include "capture/yuv_kernels.h"
#include "tests/capture/yuv_reference.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <turbojpeg.h>

#ifdef ORLAVO_HAVE_LIBYUV
#include <libyuv.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

namespace ref = yuv_reference;

namespace {

// Both are even, so the halvings below (W / 2 chroma columns, H / 2 chroma rows) lose nothing: a
// YUYV frame takes 4,147,200 bytes and an NV12 one 3,110,400.
constexpr int W = 1920, H = 1080;

// `runs` must be at least 1, or the last line would read an empty vector; main sees to it. `run`
// leaves its last result behind, which callers then compare with the reference.
double median_ms(int runs, const std::function<void()> &run)
{
    // Five untimed calls, so that first allocations and cold caches stay out of the samples.
    for (int i = 0; i < 5; ++i)
        run();
    std::vector<double> t;
    t.reserve(size_t(runs));
    for (int i = 0; i < runs; ++i) {
        const auto a = std::chrono::steady_clock::now();
        run();
        const auto b = std::chrono::steady_clock::now();
        t.push_back(std::chrono::duration<double, std::milli>(b - a).count());
    }
    // Only the middle element has to be in its place, so a full sort is spared. With an even count
    // this is the upper of the two middle times: for 200 runs, index 100, the 101st smallest.
    std::nth_element(t.begin(), t.begin() + runs / 2, t.end());
    return t[size_t(runs / 2)];
}

// A picture a camera might give: ramps, a few shapes, some noise.
cv::Mat picture()
{
    cv::Mat f(H, W, CV_8UC3);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            f.at<cv::Vec3b>(y, x)
                = cv::Vec3b(uchar(x * 255 / W), uchar(y * 255 / H), uchar((x + y) * 255 / (W + H)));
    // The last centre is at x = 160 * 11 + 80 = 1840, so with a radius of 70 the row of discs ends
    // at 1910, inside the picture.
    for (int i = 0; i < 12; ++i)
        cv::circle(f, {160 * i + 80, 300 + 40 * (i % 5)}, 70, cv::Scalar(30 * i, 255 - 20 * i, 128),
                   cv::FILLED, cv::LINE_AA);
    cv::putText(f, "Orlavo 1080p", {200, 900}, cv::FONT_HERSHEY_SIMPLEX, 5,
                cv::Scalar(250, 250, 250), 12, cv::LINE_AA);
    cv::Mat noise(H, W, CV_8UC3);
    cv::randn(noise, 0, 6);
    cv::add(f, noise, f, cv::noArray(), CV_8UC3);
    return f;
}

// The picture as a card encodes it: YUYV, NV12 and 4:2:2 planes, each chroma sample its left
// (and for NV12 upper) pixel's.
struct Encoded
{
    std::vector<uint8_t> yuyv, y, uv, cb, cr, cb422, cr422;
};

// Chroma is taken from the even pixels alone, without averaging neighbours, and the same values go
// to the three layouts, so they differ only in which chroma samples they keep.
Encoded encode(const cv::Mat &bgr, Colorimetry c)
{
    Encoded e;
    e.yuyv.resize(size_t(W) * H * 2);
    e.y.resize(size_t(W) * H);
    e.uv.resize(size_t(W) * H / 2);
    e.cb422.resize(size_t(W / 2) * H);
    e.cr422.resize(size_t(W / 2) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const cv::Vec3b p = bgr.at<cv::Vec3b>(y, x);
            // OpenCV stores B, G, R while the reference takes R, G, B, hence the reversed indices.
            const ref::Triple t = ref::encode(c, p[2], p[1], p[0]);
            const uint8_t Y = ref::to_byte(t.a), Cb = ref::to_byte(t.b), Cr = ref::to_byte(t.c);
            e.y[size_t(y) * W + x] = Y;
            e.yuyv[size_t(y) * W * 2 + 2 * x] = Y;
            // Two pixels share one Cb and one Cr. For x = 2 the luma is at byte 4 of the row, Cb
            // at 5 and Cr at 7; byte 6 is left for the luma of x = 3. The same pair goes to column
            // 1 of the 4:2:2 planes.
            if (x % 2 == 0) {
                e.yuyv[size_t(y) * W * 2 + 2 * x + 1] = Cb;
                e.yuyv[size_t(y) * W * 2 + 2 * x + 3] = Cr;
                e.cb422[size_t(y) * (W / 2) + x / 2] = Cb;
                e.cr422[size_t(y) * (W / 2) + x / 2] = Cr;
                // NV12 halves the rows too: rows 0 and 1 share chroma row 0, filled from row 0. Cb
                // and Cr alternate, so a chroma row is W bytes long, like a luma row.
                if (y % 2 == 0) {
                    e.uv[size_t(y / 2) * W + x] = Cb;
                    e.uv[size_t(y / 2) * W + x + 1] = Cr;
                }
            }
        }
    return e;
}

// Random luma; chroma random per row (the same along a row), so that every decode, whatever
// its chroma siting, decodes the same samples and the differences are the arithmetic's alone.
Encoded random_samples(std::mt19937 &rng)
{
    // The whole byte range, wider than limited range's nominal levels, so the decoders' clamping
    // is compared too. The distribution is over int because the standard does not allow it over a
    // byte type.
    std::uniform_int_distribution<int> byte(0, 255);
    Encoded e;
    e.yuyv.resize(size_t(W) * H * 2);
    e.y.resize(size_t(W) * H);
    e.uv.resize(size_t(W) * H / 2);
    e.cb422.resize(size_t(W / 2) * H);
    e.cr422.resize(size_t(W / 2) * H);
    // One pair for two picture rows, since an NV12 chroma row serves both; the 4:2:2 layouts
    // repeat it on the two rows and so carry the same chroma.
    std::vector<uint8_t> cb(H / 2), cr(H / 2);
    for (int j = 0; j < H / 2; ++j) {
        cb[size_t(j)] = uint8_t(byte(rng));
        cr[size_t(j)] = uint8_t(byte(rng));
    }
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const uint8_t Y = uint8_t(byte(rng)), Cb = cb[size_t(y / 2)], Cr = cr[size_t(y / 2)];
            e.y[size_t(y) * W + x] = Y;
            e.yuyv[size_t(y) * W * 2 + 2 * x] = Y;
            // The byte after an even pixel's luma is Cb and after an odd pixel's Cr: x = 2 writes
            // Cb at byte 5, x = 3 writes Cr at byte 7.
            e.yuyv[size_t(y) * W * 2 + 2 * x + 1] = x % 2 ? Cr : Cb;
            // Written twice, by both pixels of a pair, with the same value, as chroma does not
            // change along the row.
            e.cb422[size_t(y) * (W / 2) + x / 2] = Cb;
            e.cr422[size_t(y) * (W / 2) + x / 2] = Cr;
            e.uv[size_t(y / 2) * W + x] = x % 2 ? Cr : Cb;
        }
    return e;
}

struct Error
{
    int max;
    double mean;
};

// Reshaping to one channel makes cv::mean average over B, G and R together; otherwise it would
// give one mean per channel and [0] would be blue's alone.
Error error(const cv::Mat &got, const cv::Mat &want)
{
    cv::Mat d;
    cv::absdiff(got, want, d);
    return {ref::max_difference(got, want), cv::mean(d.reshape(1))[0]};
}

void row(const char *name, double ms, Error e)
{
    std::printf("  %-40s %7.3f ms   max error %3d, mean %.3f levels\n", name, ms, e.max, e.mean);
}

// For timings printed without a comparison to a reference.
void row(const char *name, double ms)
{
    std::printf("  %-40s %7.3f ms\n", name, ms);
}

// The seed is fixed, so the same bytes are decoded at every launch and under both matrices. The
// decoders all write to one `out`, so its error has to be taken before the next one is timed.
void raw_formats(int runs)
{
    std::mt19937 rng(11);
    const Encoded s = random_samples(rng);
    const Colorimetry bt601 {YuvMatrix::Bt601, YuvRange::Limited};
    const Colorimetry bt709 {YuvMatrix::Bt709, YuvRange::Limited};

    for (const Colorimetry c : {bt709, bt601}) {
        std::printf("\n%s, limited range\n", c.matrix == YuvMatrix::Bt709 ? "BT.709" : "BT.601");
        const cv::Mat want_yuyv = ref::yuyv(s.yuyv.data(), 2 * W, W, H, c);
        const cv::Mat want_nv12 = ref::nv12(s.y.data(), W, s.uv.data(), W, W, H, c);
        const cv::Mat want_422 = ref::planar(s.y.data(), W, s.cb422.data(), W / 2, s.cr422.data(),
                                             W / 2, W, H, ChromaLayout::S422, c);
        Frame out;
        for (bool vector : {true, false}) {
            if (vector && !yuv_kernels_supported())
                continue;
            set_yuv_kernels_enabled(vector);
            const char *tag = vector ? "AVX2" : "plain";
            char name[64];
            auto yuyv = [&] { decode_yuyv(s.yuyv.data(), 2 * W, W, H, c, out); };
            std::snprintf(name, sizeof name, "YUYV, ours (%s)", tag);
            // Timed in a statement of its own: inside the call to row, the order of the arguments
            // is unspecified and the error could be measured before the decode had run.
            const double t_yuyv = median_ms(runs, yuyv);
            row(name, t_yuyv, error(out, want_yuyv));
            auto nv12 = [&] { decode_nv12(s.y.data(), W, s.uv.data(), W, W, H, c, out); };
            std::snprintf(name, sizeof name, "NV12, ours (%s)", tag);
            const double t_nv12 = median_ms(runs, nv12);
            row(name, t_nv12, error(out, want_nv12));
            auto p422 = [&] {
                decode_planar(s.y.data(), W, s.cb422.data(), W / 2, s.cr422.data(), W / 2, W, H,
                              ChromaLayout::S422, c, out);
            };
            std::snprintf(name, sizeof name, "4:2:2 planes, ours (%s)", tag);
            const double t_422 = median_ms(runs, p422);
            row(name, t_422, error(out, want_422));
        }
        // The loop ends with the vector rows off; left so, the Motion-JPEG figures taken later
        // would be made with the switch off.
        set_yuv_kernels_enabled(true);

        if (c == bt601) {
            // OpenCV knows BT.601 limited alone (its NV12 too); a fresh frame each time, as ours.
            const cv::Mat yuyv(H, W, CV_8UC2, const_cast<uint8_t *>(s.yuyv.data()));
            // OpenCV takes NV12 as a single image, the luma rows followed directly by the chroma
            // rows: 1080 + 540 = 1620 rows of W bytes. The Mat below only borrows this vector's
            // memory.
            std::vector<uint8_t> nv12(s.y);
            nv12.insert(nv12.end(), s.uv.begin(), s.uv.end());
            const cv::Mat nv(H * 3 / 2, W, CV_8UC1, nv12.data());
            double t = median_ms(runs, [&] {
                // Without this, cvtColor would find a buffer of the right size and type and write
                // over it, sparing itself the allocation.
                out = Frame();
                cv::cvtColor(yuyv, out, cv::COLOR_YUV2BGR_YUYV);
            });
            row("YUYV, cv::cvtColor", t, error(out, want_yuyv));
            t = median_ms(runs, [&] {
                out = Frame();
                cv::cvtColor(nv, out, cv::COLOR_YUV2BGR_NV12);
            });
            row("NV12, cv::cvtColor", t, error(out, want_nv12));
        }
#ifdef ORLAVO_HAVE_LIBYUV
        // In libyuv's naming, H709 is BT.709 and I601 is BT.601, both in limited range.
        const libyuv::YuvConstants *k
            = c == bt709 ? &libyuv::kYuvH709Constants : &libyuv::kYuvI601Constants;
        if (c == bt601) {
            // libyuv's YUY2 has BT.601 alone, to B G R A; then to B G R.
            cv::Mat argb(H, W, CV_8UC4);
            // The four-byte intermediate is allocated once, outside the time; only the final frame
            // is fresh in each run.
            const double t = median_ms(runs, [&] {
                out = Frame(H, W, CV_8UC3);
                libyuv::YUY2ToARGB(s.yuyv.data(), 2 * W, argb.data, int(argb.step), W, H);
                libyuv::ARGBToRGB24(argb.data, int(argb.step), out.data, int(out.step), W, H);
            });
            row("YUYV, libyuv (via ARGB)", t, error(out, want_yuyv));
        }
        // libyuv's RGB24 lies in memory as B, G, R, so the result compares with the reference
        // without swapping channels.
        double t = median_ms(runs, [&] {
            out = Frame(H, W, CV_8UC3);
            libyuv::NV12ToRGB24Matrix(s.y.data(), W, s.uv.data(), W, out.data, int(out.step), k, W,
                                      H);
        });
        row("NV12, libyuv", t, error(out, want_nv12));
        t = median_ms(runs, [&] {
            out = Frame(H, W, CV_8UC3);
            libyuv::I422ToRGB24Matrix(s.y.data(), W, s.cb422.data(), W / 2, s.cr422.data(), W / 2,
                                      out.data, int(out.step), k, W, H);
        });
        row("4:2:2 planes, libyuv", t, error(out, want_422));
#endif
    }
}

// The picture through TurboJPEG from its own 4:2:2 (or 4:2:0) planes, as a card compresses.
std::vector<uint8_t> compress(const Encoded &e, int subsamp, int quality)
{
    std::vector<uint8_t> cb(e.cb422), cr(e.cr422);
    int c_rows = H;
    // For 4:2:0 the even chroma rows are kept, as encode does for NV12: row 3 of the result is row
    // 6 of the 4:2:2 plane. Reading from `e` rather than the copies keeps rows from being
    // overwritten before they are read.
    if (subsamp == TJSAMP_420) {
        c_rows = H / 2;
        for (int j = 0; j < H / 2; ++j)
            for (int i = 0; i < W / 2; ++i) {
                cb[size_t(j) * (W / 2) + i] = e.cb422[size_t(2 * j) * (W / 2) + i];
                cr[size_t(j) * (W / 2) + i] = e.cr422[size_t(2 * j) * (W / 2) + i];
            }
    }
    cb.resize(size_t(W / 2) * c_rows);
    cr.resize(size_t(W / 2) * c_rows);
    tjhandle h = tjInitCompress();
    const unsigned char *planes[3] = {e.y.data(), cb.data(), cr.data()};
    const int strides[3] = {W, W / 2, W / 2};
    unsigned char *jpeg = nullptr;
    unsigned long size = 0;
    // The planes go in as they are, with no colour conversion, so the JPEG holds limited-range
    // samples. Given a null buffer, TurboJPEG allocates the output itself, which is why it is
    // released with tjFree, after the copy.
    tjCompressFromYUVPlanes(h, planes, W, strides, H, subsamp, &jpeg, &size, quality, 0);
    std::vector<uint8_t> out(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(h);
    return out;
}

void mjpeg(int runs)
{
    const Colorimetry c {YuvMatrix::Bt709, YuvRange::Limited};
    const cv::Mat bgr = picture();
    const Encoded e = encode(bgr, c);
    for (int subsamp : {TJSAMP_422, TJSAMP_420}) {
        const std::vector<uint8_t> jpeg = compress(e, subsamp, 90);
        std::printf("\nMotion-JPEG 1920x1080 %s, quality 90, %zu KiB\n",
                    subsamp == TJSAMP_422 ? "4:2:2" : "4:2:0", jpeg.size() / 1024);
        MjpegDecoder dec;
        CardFrame taken;
        // What the capture thread does: the picture to its planes, in a fresh frame.
        double t = median_ms(runs, [&] { dec.decode(jpeg.data(), jpeg.size(), c, taken); });
        row("  MjpegDecoder::decode (to planes)", t);
        Frame out;
        // Decodes the planes left by the last run above, again and again, so the two stages are
        // timed apart.
        t = median_ms(runs, [&] { out = decode_frame(taken); });
        cv::Mat d;
        cv::absdiff(out, bgr, d);
        // The reference here is the picture before encoding, so the mean also contains the chroma
        // subsampling and the JPEG loss, not the decode's arithmetic alone.
        std::printf("  %-40s %7.3f ms   against the picture: mean %.2f levels\n",
                    "  and decode_frame to BGR", t, cv::mean(d.reshape(1))[0]);

        tjhandle h = tjInitDecompress();
        // The chroma planes are 960 by 1080 for 4:2:2 and 960 by 540 for 4:2:0. They are allocated
        // before timing, so these figures hold the decompression alone.
        const int cw = W / 2, ch = subsamp == TJSAMP_420 ? H / 2 : H;
        std::vector<uint8_t> y(size_t(W) * H), cb(size_t(cw) * ch), cr(size_t(cw) * ch);
        unsigned char *planes[3] = {y.data(), cb.data(), cr.data()};
        int strides[3] = {W, cw, cw};
        for (int flags : {0, TJFLAG_FASTDCT}) {
            t = median_ms(runs, [&] {
                tjDecompressToYUVPlanes(h, jpeg.data(), jpeg.size(), planes, W, strides, H, flags);
            });
            row(flags ? "  planes alone, fast DCT" : "  planes alone (TurboJPEG)", t);
        }
        // TurboJPEG converts as full-range BT.601 while the stream carries limited-range BT.709,
        // so the colours differ by design of the test and only the time is printed.
        t = median_ms(runs, [&] {
            out = Frame(H, W, CV_8UC3);
            tjDecompress2(h, jpeg.data(), jpeg.size(), out.data, W, int(out.step), H, TJPF_BGR, 0);
        });
        row("TurboJPEG to BGR (full-range BT.601)", t);
        tjDestroy(h);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // atoi gives 0 for text that is no number, which becomes 1 run, the least median_ms can take.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    // Keeps cvtColor from sharing its rows among cores, which would make its times incomparable
    // with the single-threaded figures.
    cv::setNumThreads(1);
    std::printf("1920x1080, one thread, %d runs per figure, medians; errors against the exact "
                "decode of the same samples (chroma constant along each row)\nvector rows: %s\n",
                runs, yuv_kernels_supported() ? "AVX2" : "none");
    raw_formats(runs);
    mjpeg(runs);
    return 0;
}
