// Display path figures: what one frame costs from `set_frame` to its pixels painted into an
// ARGB32_Premultiplied image (the window system's backing store), for several source and view
// sizes, neutral and adjusted; the scaling and the display pass apart; the blurred backdrop's
// rebuild; the settings panel's glass recomposition over that backdrop and the per-frame paint with
// the panel open; "Pixels nets" beside the smooth scaling. Every figure is the median of many runs,
// beside the median time of one memcpy of the source frame measured in the same run and the ratio
// of the two; on one OpenCV thread, on four and on the default threads.
//   bench_display [runs [screens]]   (default 200; QT_QPA_PLATFORM=offscreen for no screen;
//   "screens" prints the table of screens alone, "pixels" that of "Pixels nets", "glass" the
//   backdrop and glass at 1080p and 4K)
#include "capture/yuv_decode.h"
#include "ui/glass_panel.h"
#include "ui/glass_surface.h"
#include "video/display_kernels.h"
#include "video/video_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int PANEL_W = 372;
constexpr int PANEL_MARGIN = 14;
constexpr int FRAMES = 3; // sources rotated so that no run reads a frame the last one left warm
// Bytes that the frames read from memory rotate through: several times any last-level cache, so
// that each is read from memory, not from the cache the runs before left it in.
constexpr size_t PAST_CACHE = size_t(256) << 20;

// How many buffers of `bytes` it takes to go past the cache.
size_t past_cache(size_t bytes)
{
    return std::max<size_t>(FRAMES, (PAST_CACHE + bytes - 1) / bytes);
}

struct Adjust
{
    int bright = 0;
    double contrast = 1.0;
    double sat = 1.0;
};
constexpr Adjust NEUTRAL {};
constexpr Adjust MOVED {20, 1.3, 1.4};

// Smooth ramps with some noise: the pixels a camera gives, not a solid colour.
std::vector<Frame> sources(int w, int h, size_t count = FRAMES)
{
    std::vector<Frame> out;
    cv::RNG rng(7);
    for (size_t k = 0; k < count; ++k) {
        Frame f(h, w, CV_8UC3);
        for (int y = 0; y < h; ++y) {
            auto *row = f.ptr<cv::Vec3b>(y);
            for (int x = 0; x < w; ++x)
                row[x] = cv::Vec3b(uchar((x * 255) / w), uchar((y * 255) / h),
                                   uchar(((x + y + 40 * int(k % FRAMES)) * 255) / (w + h)));
        }
        Frame noise(h, w, CV_8UC3);
        rng.fill(noise, cv::RNG::NORMAL, 0, 8);
        cv::add(f, noise, f, cv::noArray(), CV_8UC3);
        out.push_back(f);
    }
    return out;
}

// The same pictures as a card sends them, YUYV or NV12 (BT.709, limited range), each in a buffer
// of its own as a driver's ring holds them.
std::vector<CardFrame> card_sources(PixelFormat format, int w, int h, size_t count)
{
    const Colorimetry c {YuvMatrix::Bt709, YuvRange::Limited};
    std::vector<CardFrame> out;
    for (const Frame &bgr : sources(w, h, count)) {
        cv::Mat i420; // planes Y, U, V one after the other, chroma at half size
        cv::cvtColor(bgr, i420, cv::COLOR_BGR2YUV_I420);
        const uint8_t *y = i420.data, *u = y + size_t(w) * h, *v = u + size_t(w / 2) * (h / 2);
        CardFrame f = allocate_card_frame(format, w, h, c, 1);
        uint8_t *d0 = const_cast<uint8_t *>(f.plane[0]);
        for (int r = 0; r < h; ++r) {
            const uint8_t *ys = y + size_t(r) * w, *us = u + size_t(r / 2) * (w / 2),
                          *vs = v + size_t(r / 2) * (w / 2);
            if (format == PixelFormat::Yuyv) {
                uint8_t *d = d0 + size_t(r) * f.stride[0];
                for (int x = 0; x < w / 2; ++x) {
                    d[4 * x] = ys[2 * x];
                    d[4 * x + 1] = us[x];
                    d[4 * x + 2] = ys[2 * x + 1];
                    d[4 * x + 3] = vs[x];
                }
            } else {
                std::memcpy(d0 + size_t(r) * f.stride[0], ys, size_t(w));
                if (r % 2 == 0) {
                    uint8_t *d = const_cast<uint8_t *>(f.plane[1]) + size_t(r / 2) * f.stride[1];
                    for (int x = 0; x < w / 2; ++x) {
                        d[2 * x] = us[x];
                        d[2 * x + 1] = vs[x];
                    }
                }
            }
        }
        out.push_back(f);
    }
    return out;
}

// What the capture thread hands on: the driver's buffer copied into fresh memory.
CardFrame taken(const CardFrame &buffer)
{
    CardFrame f = buffer;
    f.storage = cv::Mat(1, int(buffer.storage.total()), CV_8U);
    std::memcpy(f.storage.data, buffer.storage.data, buffer.storage.total());
    for (int i = 0; i < 3; ++i)
        if (buffer.plane[i])
            f.plane[i] = f.storage.data + (buffer.plane[i] - buffer.storage.data);
    return f;
}

// `prepare`, when given, runs before each timed run, outside the time.
double median_ms(int runs, const std::function<void(int)> &run,
                 const std::function<void(int)> &prepare = {})
{
    for (int i = 0; i < 3; ++i) {
        if (prepare)
            prepare(i);
        run(i);
    }
    std::vector<double> t;
    t.reserve(size_t(runs));
    QElapsedTimer clock;
    for (int i = 0; i < runs; ++i) {
        if (prepare)
            prepare(i);
        clock.start();
        run(i);
        t.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::nth_element(t.begin(), t.begin() + runs / 2, t.end());
    return t[size_t(runs / 2)];
}

double memcpy_ms(const std::vector<Frame> &src, int runs)
{
    const size_t bytes = src[0].total() * src[0].elemSize();
    std::vector<unsigned char> dst(bytes);
    return median_ms(runs,
                     [&](int i) { std::memcpy(dst.data(), src[size_t(i % FRAMES)].data, bytes); });
}

// `run` and one memcpy of the same source frame, timed in turn, so that both see the same state of
// a shared machine: the medians of each, and the median of the ratios of each pair. `run(i)` reads
// frame i modulo the number of frames; the copies rotate through as many buffers.
struct Paired
{
    double ms, copy_ms, ratio;
};
Paired paired_ms(int runs, const std::vector<Frame> &src, const std::function<void(int)> &run,
                 size_t copy_bytes = 0)
{
    const size_t frame_bytes = src[0].total() * src[0].elemSize();
    const size_t bytes = std::max(copy_bytes, frame_bytes);
    // What is copied: the frames themselves, or, as many or past the cache as they are, buffers
    // of the larger size; into a buffer of its own each, when the frames are past the cache. Those
    // copy a frame the run does not read until half the frames later, where the three in cache
    // copy the very frame the run then reads.
    const bool cold = src.size() > size_t(FRAMES);
    const size_t copies = cold ? past_cache(bytes) : FRAMES, ahead = cold ? src.size() / 2 : 0;
    std::vector<std::vector<unsigned char>> from;
    if (bytes > frame_bytes)
        for (size_t k = 0; k < copies; ++k)
            from.emplace_back(bytes, static_cast<unsigned char>(k));
    std::vector<std::vector<unsigned char>> to(cold ? copies : 1,
                                               std::vector<unsigned char>(bytes));
    std::vector<double> path, copy, ratio;
    QElapsedTimer clock;
    for (int i = -3; i < runs; ++i) {
        const size_t k = size_t(i + 3);
        clock.start();
        std::memcpy(to[k % to.size()].data(),
                    from.empty() ? src[(k + ahead) % src.size()].data
                                 : from[k % from.size()].data(),
                    bytes);
        const double c = double(clock.nsecsElapsed()) / 1e6;
        clock.start();
        run(i + 3);
        const double p = double(clock.nsecsElapsed()) / 1e6;
        if (i < 0)
            continue; // warm-up
        path.push_back(p);
        copy.push_back(c);
        ratio.push_back(p / c);
    }
    const auto median = [](std::vector<double> &v) {
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    return {median(path), median(copy), median(ratio)};
}

void row(const char *name, const Paired &p)
{
    std::printf("  %-46s %7.3f ms   memcpy %6.3f ms   ratio %5.2f\n", name, p.ms, p.copy_ms,
                p.ratio);
}

void row(const char *name, double ms, double copy_ms)
{
    std::printf("  %-46s %7.3f ms   memcpy %6.3f ms   ratio %5.2f\n", name, ms, copy_ms,
                ms / copy_ms);
}

// The share of a path that no scaling can take away: each of the picture's pixels adjusted and
// written, by the display pass at 1:1 of a band of rows small enough to stay in cache, laid over
// and over down the picture. No source is read and nothing is scaled.
Paired adjusting_ms(int runs, const std::vector<Frame> &src, QSize picture, const AdjustTables &t,
                    size_t copy_bytes)
{
    constexpr int BAND = 16;
    const Frame band = sources(picture.width(), BAND)[0];
    Frame out(picture.height(), picture.width(), CV_8UC4);
    return paired_ms(
        runs, src,
        [&](int) {
            for (int y = 0; y < out.rows; y += BAND)
                display_pass_into(band, t,
                                  {out.ptr<uint8_t>(y), out.step[0], 0, 0, out.cols,
                                   std::min(BAND, out.rows - y)});
        },
        copy_bytes);
}

// A view of the given size that renders itself, children included, into a backing store.
struct Rig
{
    double t = 100.0;
    VideoView view {nullptr, [this] { return t; }};
    QImage store;

    Rig(int w, int h, Adjust a, Scaling s = Scaling::Smooth)
        : store(w, h, QImage::Format_ARGB32_Premultiplied)
    {
        view.resize(w, h);
        view.set_adjust(a.bright, a.contrast, a.sat);
        view.set_scaling(s);
    }
    void paint() { view.render(&store); }
};

// set_frame and one paint of each frame in turn, paired with the memcpy of the larger of a frame
// and the `painted` bytes.
Paired painting_ms(int runs, Rig &r, const std::vector<Frame> &f, size_t painted)
{
    return paired_ms(
        runs, f,
        [&](int i) {
            r.view.set_frame(f[size_t(i) % f.size()]);
            r.paint();
        },
        painted);
}

void display_path(const char *name, QSize src_size, QSize view_size, Adjust a, int runs)
{
    const std::vector<Frame> src = sources(src_size.width(), src_size.height());
    Rig rig(view_size.width(), view_size.height(), a);
    row(name, paired_ms(runs, src, [&](int i) {
            rig.view.set_frame(src[size_t(i % FRAMES)]);
            rig.paint();
        }));
}

// The screens and sources players have: set_frame and one paint into an ARGB32_Premultiplied
// image, brightness, contrast and saturation moved, against one memcpy of the larger of the
// source frame (3 bytes a pixel) and the painted frame (4 bytes a pixel); beside it the same with
// nothing adjusted, the same with the frames and the memcpy's buffers read from memory, the share
// that adjusting and writing the picture's pixels takes alone, and the same frame scaled by
// cv::resize and then made by the display pass, as the view did before it scaled in its own pass;
// then the same sizes from a card's YUYV and NV12 buffers, decoded in the pass.
void screens(int runs)
{
    struct Case
    {
        QSize from, to;
    };
    const Case cases[] = {
        {{1280, 720}, {1920, 1080}},  {{1920, 1080}, {1366, 768}},  {{1920, 1080}, {1600, 900}},
        {{1920, 1080}, {1920, 1200}}, {{1920, 1080}, {2560, 1440}}, {{1920, 1080}, {3840, 2160}},
        {{2560, 1440}, {3840, 2160}}, {{3840, 2160}, {2560, 1440}}, {{1280, 720}, {2560, 1440}},
        {{720, 480}, {1920, 1080}},
    };
    const AdjustTables moved = make_adjust_tables(MOVED.bright, MOVED.contrast, MOVED.sat);
    for (const Case &c : cases) {
        const std::vector<Frame> src = sources(c.from.width(), c.from.height());
        Rig rig(c.to.width(), c.to.height(), MOVED);
        const size_t painted = size_t(c.to.width()) * size_t(c.to.height()) * 4;
        char name[96];
        std::snprintf(name, sizeof name, "%dx%d -> %dx%d adjusted", c.from.width(), c.from.height(),
                      c.to.width(), c.to.height());
        const auto path
            = [&](Rig &r, const std::vector<Frame> &f) { return painting_ms(runs, r, f, painted); };
        row(name, path(rig, src));
        if (display_kernels_best() == KernelLevel::avx512) {
            // The same path on the kernels of processors without AVX-512, in the same run.
            set_display_kernel_level(KernelLevel::avx2);
            Rig narrow(c.to.width(), c.to.height(), MOVED);
            row("  the same, AVX2 kernels", path(narrow, src));
            set_display_kernel_level(KernelLevel::avx512);
        }
        // What the scaling alone costs against the same yardstick: nothing adjusted.
        Rig neutral(c.to.width(), c.to.height(), NEUTRAL);
        row("  the same, nothing adjusted", path(neutral, src));
        // Both the path and the memcpy reading frames from memory, as a frame the card has just
        // delivered may be, where the three frames above stay in a large cache.
        row("  the same, frames from memory",
            path(rig,
                 sources(c.from.width(), c.from.height(),
                         past_cache(src[0].total() * src[0].elemSize()))));
        const Letterbox b = letterbox(c.to.width(), c.to.height(), c.from.width(), c.from.height());
        row("  of which adjusting and writing alone",
            adjusting_ms(runs, src, {b.dw, b.dh}, moved, painted));
        std::snprintf(name, sizeof name, "  resize then pass, no paint");
        row(name,
            paired_ms(
                runs, src,
                [&](int i) { display_pass(scale_for_display(src[size_t(i % FRAMES)], b), moved); },
                painted));
        // A card's own formats, read from memory as a frame the driver has just filled: the
        // copy the capture thread makes of the driver's buffer, then set_frame and the paint,
        // which decodes on the way; against one memcpy of the larger of the card's buffer and
        // the painted frame, from memory too. Beside it the pass and paint alone.
        for (const PixelFormat format : {PixelFormat::Yuyv, PixelFormat::Nv12}) {
            const char *fname = format == PixelFormat::Yuyv ? "YUYV" : "NV12";
            const size_t bytes = format == PixelFormat::Yuyv
                ? size_t(c.from.width()) * size_t(c.from.height()) * 2
                : size_t(c.from.width()) * size_t(c.from.height()) * 3 / 2;
            const std::vector<CardFrame> cards
                = card_sources(format, c.from.width(), c.from.height(), past_cache(bytes));
            std::vector<Frame> buffers;
            for (const CardFrame &f : cards)
                buffers.push_back(f.storage);
            Rig card_rig(c.to.width(), c.to.height(), MOVED);
            for (const bool copy : {true, false}) {
                std::snprintf(name, sizeof name,
                              copy ? "  %s, card's buffer to pixels"
                                   : "  %s, the pass and paint alone",
                              fname);
                row(name,
                    paired_ms(
                        runs, buffers,
                        [&](int i) {
                            const CardFrame &f = cards[size_t(i) % cards.size()];
                            card_rig.view.set_frame(copy ? taken(f) : f);
                            card_rig.paint();
                        },
                        painted));
            }
        }
    }
}

// "Pixels nets" at the sizes of pixel-art consoles and of the cases it falls back on: set_frame
// and one paint, against one memcpy of the larger of the source frame and the painted frame, as
// the screens above; beside each, the same sizes with "Lisse".
void pixels(int runs)
{
    struct Case
    {
        QSize from, to;
        const char *how;
    };
    const Case cases[] = {
        {{320, 240}, {1920, 1080}, "k=4"},
        {{256, 224}, {1920, 1080}, "k=4"},
        {{1280, 720}, {1920, 1080}, "k=1"},
        {{1920, 1080}, {1280, 720}, "nearest"},
    };
    for (const Case &c : cases) {
        const std::vector<Frame> src = sources(c.from.width(), c.from.height());
        const size_t painted = size_t(c.to.width()) * size_t(c.to.height()) * 4;
        const auto path
            = [&](Rig &r, const std::vector<Frame> &f) { return painting_ms(runs, r, f, painted); };
        char name[96];
        std::snprintf(name, sizeof name, "pixels %dx%d -> %dx%d %s adj.", c.from.width(),
                      c.from.height(), c.to.width(), c.to.height(), c.how);
        Rig rig(c.to.width(), c.to.height(), MOVED, Scaling::Pixels);
        row(name, path(rig, src));
        Rig neutral(c.to.width(), c.to.height(), NEUTRAL, Scaling::Pixels);
        row("  the same, nothing adjusted", path(neutral, src));
        row("  the same, frames from memory",
            path(rig,
                 sources(c.from.width(), c.from.height(),
                         past_cache(src[0].total() * src[0].elemSize()))));
        Rig smooth(c.to.width(), c.to.height(), MOVED, Scaling::Smooth);
        row("  smooth, adjusted", path(smooth, src));
        row("  smooth, frames from memory",
            path(smooth,
                 sources(c.from.width(), c.from.height(),
                         past_cache(src[0].total() * src[0].elemSize()))));
    }
}

// The display path's stages apart, without the view or the paint, so that each can be set against
// the floor: the scaling alone, and the pass that makes the display frame from a picture already
// at display size.
void stages(int runs)
{
    const std::vector<Frame> big = sources(3840, 2160);
    row("stage: resize 3840x2160 -> 1920x1080 bilinear", paired_ms(runs, big, [&](int i) {
            Frame out;
            cv::resize(big[size_t(i % FRAMES)], out, cv::Size(1920, 1080), 0, 0, cv::INTER_LINEAR);
        }));
    const AdjustTables moved = make_adjust_tables(MOVED.bright, MOVED.contrast, MOVED.sat);
    if (moved.simd)
        row("stage: half pass 3840x2160 -> 1920x1080 adj.", paired_ms(runs, big, [&](int i) {
                display_pass_half(big[size_t(i % FRAMES)], moved);
            }));

    const std::vector<Frame> src = sources(1920, 1080);
    row("stage: resize 1920x1080 -> 1280x720 bilinear", paired_ms(runs, src, [&](int i) {
            Frame out;
            cv::resize(src[size_t(i % FRAMES)], out, cv::Size(1280, 720), 0, 0, cv::INTER_LINEAR);
        }));
    const ScalePlan two_thirds = make_scale_plan(1920, 1080, 1280, 720, false);
    if (moved.simd)
        row("stage: scaled pass 1920x1080 -> 1280x720 adj.", paired_ms(runs, src, [&](int i) {
                display_pass_scaled(src[size_t(i % FRAMES)], two_thirds, moved);
            }));
    for (const auto &[name, a] : {std::pair {"stage: display pass 1920x1080 neutral", NEUTRAL},
                                  {"stage: display pass 1920x1080 lookup", Adjust {20, 1.3, 1.0}},
                                  {"stage: display pass 1920x1080 adjusted", MOVED}}) {
        const AdjustTables t = make_adjust_tables(a.bright, a.contrast, a.sat);
        row(name, paired_ms(runs, src, [&](int i) { display_pass(src[size_t(i % FRAMES)], t); }));
    }
}

// Rebuilding the backdrop of a 1080p source shown in a view of the given size: the view's own
// rebuild.
void backdrop(const char *name, QSize view_size, int runs)
{
    const std::vector<Frame> src = sources(1920, 1080);
    std::array<Rig *, FRAMES> rigs {};
    std::vector<std::unique_ptr<Rig>> keep;
    for (int k = 0; k < FRAMES; ++k) {
        keep.push_back(std::make_unique<Rig>(view_size.width(), view_size.height(), NEUTRAL));
        rigs[size_t(k)] = keep.back().get();
        rigs[size_t(k)]->view.set_frame(src[size_t(k)]);
    }
    // Switching the blur on rebuilds at once, from whichever frame the view takes.
    const double ms = median_ms(runs, [&](int i) {
        VideoView &v = rigs[size_t(i % FRAMES)]->view;
        v.set_blur(false);
        v.set_blur(true);
    });
    row(name, ms, memcpy_ms(src, runs));
}

// The settings panel open over a 1080p source in a view of the given size: recomposing its glass
// on a new backdrop, and the display path with the glass painted from its cache.
void glass(QSize view_size, int runs)
{
    const std::vector<Frame> src = sources(1920, 1080);
    Rig rig(view_size.width(), view_size.height(), NEUTRAL);
    GlassPanel panel([v = &rig.view] { return v->backdrop(); }, &rig.view);
    // As tall as the window makes it: the view's height less a margin above and below.
    const int panel_h = view_size.height() - 2 * PANEL_MARGIN;
    panel.setGeometry(view_size.width() - PANEL_W - PANEL_MARGIN, PANEL_MARGIN, PANEL_W, panel_h);
    // Shown, so that the panel lays its glass out at its size (a hidden widget's resize waits).
    rig.view.show();
    panel.show();
    QCoreApplication::processEvents();
    rig.view.set_blur(true);
    rig.view.set_frame(src[0]);
    if (panel.background()->size() != panel.size())
        std::printf("  (the glass is %dx%d, not the panel's size)\n", panel.background()->width(),
                    panel.background()->height());

    char name[96];
    const double recompose = median_ms(
        runs, [&](int) { panel.background()->_composite(); },
        [&](int i) {
            rig.t += 2 * VideoView::BLUR_INTERVAL; // past the interval, whatever the rounding
            rig.view.set_frame(src[size_t(i % FRAMES)]); // a new backdrop version
        });
    std::snprintf(name, sizeof name, "glass %dx%d recomposition, %dx%d view", PANEL_W, panel_h,
                  view_size.width(), view_size.height());
    row(name, recompose, memcpy_ms(src, runs));

    const double open = median_ms(runs, [&](int i) {
        rig.view.set_frame(src[size_t(i % FRAMES)]);
        rig.paint();
    });
    std::snprintf(name, sizeof name, "1920x1080 -> %dx%d, panel open", view_size.width(),
                  view_size.height());
    row(name, open, memcpy_ms(src, runs));
}

void all(int runs)
{
    screens(runs);
    pixels(runs);
    display_path("1920x1080 -> 1920x1080 neutral", {1920, 1080}, {1920, 1080}, NEUTRAL, runs);
    display_path("1920x1080 -> 1920x1080 adjusted", {1920, 1080}, {1920, 1080}, MOVED, runs);
    display_path("3840x2160 -> 1920x1080 adjusted", {3840, 2160}, {1920, 1080}, MOVED, runs);
    display_path("1920x1080 -> 1280x720 neutral", {1920, 1080}, {1280, 720}, NEUTRAL, runs);
    display_path("1920x1080 -> 2560x1440 neutral", {1920, 1080}, {2560, 1440}, NEUTRAL, runs);
    stages(runs);
    backdrop("_rebuild_backdrop, 1280x720 view", {1280, 720}, runs);
    backdrop("_rebuild_backdrop, 1920x1080 view", {1920, 1080}, runs);
    backdrop("_rebuild_backdrop, 3840x2160 view", {3840, 2160}, runs);
    glass({1280, 720}, runs);
    glass({1920, 1080}, runs);
    glass({3840, 2160}, runs);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(11, std::atoi(argv[1])) : 200;
    // "screens" as second argument: the table of screens alone.
    const bool only_screens = argc > 2 && std::strcmp(argv[2], "screens") == 0;
    const bool only_glass = argc > 2 && std::strcmp(argv[2], "glass") == 0;
    const bool only_pixels = argc > 2 && std::strcmp(argv[2], "pixels") == 0;
    const int threads = cv::getNumThreads();
    std::printf("platform %s, %d runs per figure, medians; adjusted = brightness %d, contrast "
                "%.1f, saturation %.1f\n",
                qPrintable(QGuiApplication::platformName()), runs, MOVED.bright, MOVED.contrast,
                MOVED.sat);
    const KernelLevel level = display_kernels_best();
    std::printf("kernels: %s\n",
                level == KernelLevel::avx512     ? "AVX-512 (F, BW, VL, VBMI)"
                    : level == KernelLevel::avx2 ? "AVX2 and FMA"
                                                 : "none, tables only");
    // One thread, the four a player's machine spares the viewer, and all there are.
    std::vector<int> counts {1};
    for (const int n : {4, threads})
        if (n <= threads && std::find(counts.begin(), counts.end(), n) == counts.end())
            counts.push_back(n);
    for (const int n : counts) {
        cv::setNumThreads(n);
        std::printf("\nOpenCV threads: %d\n", cv::getNumThreads());
        if (only_screens) {
            screens(runs);
        } else if (only_pixels) {
            pixels(runs);
        } else if (only_glass) {
            for (QSize v : {QSize(1920, 1080), QSize(3840, 2160)}) {
                backdrop(v.width() == 1920 ? "_rebuild_backdrop, 1920x1080 view"
                                           : "_rebuild_backdrop, 3840x2160 view",
                         v, runs);
                glass(v, runs);
            }
        } else
            all(runs);
    }
    return 0;
}
