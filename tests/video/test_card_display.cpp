// A card's YUV frames through the display pass: decoded row by row on the way, they must give
// what the whole-frame decode of the card's formats gives, then OpenCV's scaling and adjustments,
// at every ratio the passes cover, in any area of the picture, for every matrix and range.
#include "capture/yuv_decode.h"
#include "capture/yuv_kernels.h"
#include "video/display_pass.h"
#include "video/frame_ops.h"
#include "video/video_view.h"

#include <QApplication>
#include <QTest>

#include <opencv2/imgproc.hpp>

#include <tuple>

Q_DECLARE_METATYPE(PixelFormat)
Q_DECLARE_METATYPE(Colorimetry)

namespace {

enum class Pass { Full, Half, Scaled, Nearest };

// A frame of random samples in every plane, out-of-range values included (a card's studio
// range is not a promise), from `seed`. A grey JPEG's single neutral chroma row with `grey`.
CardFrame random_card(PixelFormat format, QSize size, Colorimetry c, uint64_t seed,
                      bool grey = false)
{
    CardFrame f = allocate_card_frame(format, size.width(), size.height(), c);
    cv::RNG rng(seed);
    rng.fill(f.storage, cv::RNG::UNIFORM, 0, 256);
    if (grey) {
        f.stride[1] = f.stride[2] = 0;
        f.plane[2] = f.plane[1];
        std::memset(const_cast<uint8_t *>(f.plane[1]), 128, size_t(size.width()));
    }
    return f;
}

// The whole-frame decode of the card's formats, each format's own function.
Frame decoded(const CardFrame &f)
{
    Frame out;
    switch (f.format) {
    case PixelFormat::Yuyv:
        decode_yuyv(f.plane[0], f.stride[0], f.width, f.height, f.colours, out);
        break;
    case PixelFormat::Nv12:
        decode_nv12(f.plane[0], f.stride[0], f.plane[1], f.stride[1], f.width, f.height, f.colours,
                    out);
        break;
    case PixelFormat::Yuv420:
    case PixelFormat::Yuv422:
    case PixelFormat::Yuv444: {
        const ChromaLayout layout = f.format == PixelFormat::Yuv420 ? ChromaLayout::S420
            : f.format == PixelFormat::Yuv422                       ? ChromaLayout::S422
                                                                    : ChromaLayout::S444;
        decode_planar(f.plane[0], f.stride[0], f.plane[1], f.stride[1], f.plane[2], f.stride[2],
                      f.width, f.height, layout, f.colours, out);
        break;
    }
    case PixelFormat::Bgr:
        out = f.bgr();
        break;
    }
    return out;
}

// The reference: that decode, OpenCV's scaling (or nearest neighbour by its definition), then
// OpenCV's lookup and blend, and an opaque fourth byte.
Frame reference(const CardFrame &f, Pass pass, QSize to, bool cubic, int bright, double contrast,
                double sat)
{
    const Frame bgr = decoded(f);
    Frame scaled;
    if (pass == Pass::Full) {
        scaled = bgr;
    } else if (pass == Pass::Nearest) {
        scaled = Frame(to.height(), to.width(), CV_8UC3);
        for (int y = 0; y < to.height(); ++y) {
            const int sy = int(std::floor((y + 0.5) * f.height / to.height()));
            for (int x = 0; x < to.width(); ++x)
                scaled.at<cv::Vec3b>(y, x)
                    = bgr.at<cv::Vec3b>(sy, int(std::floor((x + 0.5) * f.width / to.width())));
        }
    } else {
        cv::resize(bgr, scaled, cv::Size(to.width(), to.height()), 0, 0,
                   cubic ? cv::INTER_CUBIC : cv::INTER_LINEAR);
    }
    Frame out;
    cv::cvtColor(apply_adjust(scaled, make_lut(bright, contrast), sat), out, cv::COLOR_BGR2BGRA);
    return out;
}

// The largest difference of any byte, and where the first of them lies.
QByteArray worst_difference(const Frame &got, const Frame &want, int *worst)
{
    *worst = 0;
    if (got.size() != want.size() || got.type() != want.type())
        return "size or type differs";
    cv::Mat diff;
    cv::absdiff(got.reshape(1), want.reshape(1), diff);
    double most = 0;
    cv::Point at;
    cv::minMaxLoc(diff, nullptr, &most, nullptr, &at);
    *worst = int(most);
    if (most == 0)
        return {};
    return "up to " + QByteArray::number(most) + " levels off, at row " + QByteArray::number(at.y)
        + " byte " + QByteArray::number(at.x);
}

struct AtLevels
{
    AtLevels(KernelLevel display, bool yuv)
    {
        set_display_kernel_level(display);
        set_yuv_kernels_enabled(yuv);
    }
    ~AtLevels()
    {
        set_display_kernel_level(display_kernels_best());
        set_yuv_kernels_enabled(true);
    }
};

constexpr Colorimetry BT601_LIMITED {YuvMatrix::Bt601, YuvRange::Limited};
constexpr Colorimetry BT601_FULL {YuvMatrix::Bt601, YuvRange::Full};
constexpr Colorimetry BT709_LIMITED {YuvMatrix::Bt709, YuvRange::Limited};
constexpr Colorimetry BT709_FULL {YuvMatrix::Bt709, YuvRange::Full};
constexpr Colorimetry BT2020_LIMITED {YuvMatrix::Bt2020, YuvRange::Limited};
constexpr Colorimetry BT2020_FULL {YuvMatrix::Bt2020, YuvRange::Full};

} // namespace

class TestCardDisplay : public QObject
{
    Q_OBJECT

private slots:
    void passes_equal_decode_then_opencv_data();
    void passes_equal_decode_then_opencv();
    void the_view_shows_a_card_frame_as_its_decode();
};

void TestCardDisplay::passes_equal_decode_then_opencv_data()
{
    QTest::addColumn<PixelFormat>("format");
    QTest::addColumn<Colorimetry>("colours");
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QSize>("to");
    QTest::addColumn<int>("pass");
    // Where the pass writes: all of the picture when empty, else that area alone (the bands
    // beside the open panel), which must hold the whole picture's pixels and nothing around.
    QTest::addColumn<QRect>("area");
    QTest::addColumn<bool>("grey"); // a grey JPEG: one neutral chroma row for every line
    const auto row = [](const char *name, PixelFormat f, Colorimetry c, QSize from, QSize to,
                        Pass p, QRect area = {}, bool grey = false) {
        QTest::newRow(name) << f << c << from << to << int(p) << area << grey;
    };
    using F = PixelFormat;
    // The screens players use.
    row("YUYV 720p into 1080p", F::Yuyv, BT709_LIMITED, {1280, 720}, {1920, 1080}, Pass::Scaled);
    row("NV12 1080p into 1366x768", F::Nv12, BT709_FULL, {1920, 1080}, {1366, 768}, Pass::Scaled);
    row("MJPG 4:2:2 1080p into 1440p", F::Yuv422, BT709_LIMITED, {1920, 1080}, {2560, 1440},
        Pass::Scaled);
    row("MJPG 4:2:0 1080p into 720p", F::Yuv420, BT601_LIMITED, {1920, 1080}, {1280, 720},
        Pass::Scaled);
    row("YUYV 4K into 1080p, half", F::Yuyv, BT2020_LIMITED, {3840, 2160}, {1920, 1080},
        Pass::Half);
    row("NV12 1080p as it is", F::Nv12, BT709_LIMITED, {1920, 1080}, {1920, 1080}, Pass::Full);
    row("YUYV 1080p as it is", F::Yuyv, BT601_FULL, {1920, 1080}, {1920, 1080}, Pass::Full);
    row("YUYV 480p into 1440p, nearest x3", F::Yuyv, BT601_LIMITED, {720, 480}, {2160, 1440},
        Pass::Nearest);
    row("NV12 1080p into 720p, nearest", F::Nv12, BT709_LIMITED, {1920, 1080}, {1280, 720},
        Pass::Nearest);
    // Odd sizes: chroma pairs cut at the row's end, a last line without its pair.
    row("YUYV odd, up a little", F::Yuyv, BT601_FULL, {101, 37}, {103, 41}, Pass::Scaled);
    row("NV12 odd, up", F::Nv12, BT2020_FULL, {67, 29}, {211, 91}, Pass::Scaled);
    row("4:2:0 odd, down", F::Yuv420, BT2020_LIMITED, {333, 97}, {121, 35}, Pass::Scaled);
    row("NV12 odd, down a little", F::Nv12, BT709_FULL, {1001, 77}, {999, 75}, Pass::Scaled);
    row("4:2:2 odd thirds", F::Yuv422, BT601_LIMITED, {1011, 57}, {674, 38}, Pass::Scaled);
    row("4:4:4 odd as it is", F::Yuv444, BT709_FULL, {75, 37}, {75, 37}, Pass::Full);
    row("4:2:0 odd as it is", F::Yuv420, BT601_FULL, {161, 91}, {161, 91}, Pass::Full);
    row("NV12 odd halves", F::Nv12, BT601_LIMITED, {1002, 38}, {501, 19}, Pass::Half);
    row("4:2:0 odd, nearest x2", F::Yuv420, BT2020_FULL, {75, 37}, {150, 74}, Pass::Nearest);
    row("grey JPEG, up", F::Yuv444, BT601_FULL, {97, 33}, {150, 51}, Pass::Scaled, {}, true);
    row("one row of YUYV", F::Yuyv, BT709_LIMITED, {50, 3}, {75, 1}, Pass::Scaled);
    // Areas starting at odd columns: the row's decode starts mid-pair there.
    row("YUYV up, narrow, unaligned area", F::Yuyv, BT709_LIMITED, {640, 360}, {1000, 563},
        Pass::Scaled, {7, 3, 6, 40});
    row("NV12 up, middle area", F::Nv12, BT601_FULL, {640, 360}, {1000, 563}, Pass::Scaled,
        {333, 100, 17, 200});
    // An area ending on a vector step whose last pixel's last tap is an odd column: its chroma
    // is the mean with the next pair's, past the columns the area needs.
    row("YUYV up, area ending on a step", F::Yuyv, BT709_FULL, {640, 360}, {1000, 563},
        Pass::Scaled, {0, 5, 16, 30});
    row("NV12 up, area ending on a step", F::Nv12, BT601_LIMITED, {640, 360}, {1000, 563},
        Pass::Scaled, {8, 50, 8, 30});
    row("4:2:2 up, row end", F::Yuv422, BT709_FULL, {640, 360}, {1000, 563}, Pass::Scaled,
        {979, 10, 21, 500});
    row("4:2:0 down, odd area", F::Yuv420, BT2020_LIMITED, {1000, 563}, {640, 360}, Pass::Scaled,
        {201, 17, 95, 300});
    row("YUYV odd, down a little, narrow", F::Yuyv, BT601_LIMITED, {1001, 77}, {999, 75},
        Pass::Scaled, {801, 2, 9, 70});
    row("YUYV as it is, odd area", F::Yuyv, BT709_LIMITED, {641, 97}, {641, 97}, Pass::Full,
        {5, 4, 331, 60});
    row("NV12 half, odd area", F::Nv12, BT709_FULL, {1280, 720}, {640, 360}, Pass::Half,
        {13, 7, 101, 200});
    row("YUYV nearest, odd area", F::Yuyv, BT601_FULL, {320, 240}, {960, 720}, Pass::Nearest,
        {301, 5, 77, 600});
}

void TestCardDisplay::passes_equal_decode_then_opencv()
{
    QFETCH(PixelFormat, format);
    QFETCH(Colorimetry, colours);
    QFETCH(QSize, from);
    QFETCH(QSize, to);
    QFETCH(int, pass);
    QFETCH(QRect, area);
    QFETCH(bool, grey);
    const Pass kind = Pass(pass);
    if (kind != Pass::Nearest && kind != Pass::Full && !display_kernels_available())
        QSKIP("this processor has no AVX2 and FMA; the view scales with OpenCV");
    const CardFrame src = random_card(format, from, colours,
                                      uint64_t(from.width() * 7919 + to.width() + pass), grey);
    const bool cubic = to.width() > from.width();
    const ScalePlan plan = kind == Pass::Scaled
        ? make_scale_plan(from.width(), from.height(), to.width(), to.height(), cubic)
        : ScalePlan {};
    if (kind == Pass::Scaled)
        QVERIFY(scale_plan_fused(plan));
    const NearestPlan nearest = kind == Pass::Nearest
        ? make_nearest_plan(from.width(), from.height(), to.width(), to.height())
        : NearestPlan {};
    std::vector<KernelLevel> levels {KernelLevel::none};
    for (const KernelLevel l : {KernelLevel::avx2, KernelLevel::avx512})
        if (l <= display_kernels_best())
            levels.push_back(l);

    for (const auto &[bright, contrast, sat] :
         {std::tuple {0, 1.0, 1.0}, {20, 1.3, 1.4}, {-60, 0.7, 0.0}, {35, 1.0, 1.0}}) {
        const Frame want = reference(src, kind, to, cubic, bright, contrast, sat);
        for (const KernelLevel level : levels) {
            for (const bool yuv_vectors : {true, false}) {
                const AtLevels at(level, yuv_vectors);
                const AdjustTables t = make_adjust_tables(bright, contrast, sat);
                // The half and scaled passes run on the vector kernels only.
                if (!t.simd && kind != Pass::Full && kind != Pass::Nearest)
                    continue;
                const QByteArray what
                    = QByteArray("kernels ")
                          .append(QByteArray::number(int(level)))
                          .append(yuv_vectors ? ", vector decode: " : ", plain decode: ");
                Frame got(to.height(), to.width(), CV_8UC4, cv::Scalar::all(0x5a));
                const QRect r = area.isNull() ? QRect(0, 0, to.width(), to.height()) : area;
                const DisplayArea into {got.ptr<uint8_t>(r.y()) + 4 * size_t(r.x()),
                                        got.step[0],
                                        r.x(),
                                        r.y(),
                                        r.right() + 1,
                                        r.bottom() + 1};
                if (kind == Pass::Full)
                    display_pass_into(src, t, into);
                else if (kind == Pass::Half)
                    display_pass_half_into(src, t, into);
                else if (kind == Pass::Scaled)
                    display_pass_scaled_into(src, plan, t, into);
                else
                    display_pass_nearest_into(src, nearest, t, into);
                // Inside the area the reference's pixels; outside it nothing written.
                Frame expected(to.height(), to.width(), CV_8UC4, cv::Scalar::all(0x5a));
                want(cv::Rect(r.x(), r.y(), r.width(), r.height()))
                    .copyTo(expected(cv::Rect(r.x(), r.y(), r.width(), r.height())));
                int worst = 0;
                const QByteArray diff = worst_difference(got, expected, &worst);
                QVERIFY2(diff.isEmpty(), what + diff);
            }
        }
    }
    // The frames the passes return hold the same pixels as those written into an area.
    if (area.isNull() && display_kernels_available()) {
        const AdjustTables t = make_adjust_tables(20, 1.3, 1.4);
        const Frame got = kind == Pass::Full ? display_pass(src, t)
            : kind == Pass::Half             ? display_pass_half(src, t)
            : kind == Pass::Scaled           ? display_pass_scaled(src, plan, t)
                                             : display_pass_nearest(src, nearest, t);
        int worst = 0;
        const QByteArray diff
            = worst_difference(got, reference(src, kind, to, cubic, 20, 1.3, 1.4), &worst);
        QVERIFY2(diff.isEmpty(), diff.constData());
    }
}

// The view, a screenshot and the backdrop take a card's frame as they take its decode.
void TestCardDisplay::the_view_shows_a_card_frame_as_its_decode()
{
    const CardFrame card = random_card(PixelFormat::Yuyv, {640, 360}, BT709_LIMITED, 11);
    const Frame bgr = decoded(card);
    for (const QSize size : {QSize(640, 360), QSize(1000, 563), QSize(500, 281)}) {
        VideoView a, b;
        for (VideoView *v : {&a, &b}) {
            v->resize(size);
            v->set_adjust(20, 1.3, 1.4);
            v->set_blur(true);
        }
        a.set_frame(card);
        b.set_frame(bgr);
        QCOMPARE(a.source_frame().storage.data, card.storage.data); // shared, not converted
        QCOMPARE(int(a.source_frame().format), int(PixelFormat::Yuyv));
        int worst = 0;
        QByteArray diff = worst_difference(a.source_picture(), bgr, &worst);
        QVERIFY2(diff.isEmpty(), diff.constData());
        const QImage ga = a.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage gb = b.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(ga, gb);
        QVERIFY(a.backdrop() && b.backdrop());
        QCOMPARE(a.backdrop()->convertToFormat(QImage::Format_RGB32),
                 b.backdrop()->convertToFormat(QImage::Format_RGB32));
    }
}

QTEST_MAIN(TestCardDisplay)
#include "test_card_display.moc"
