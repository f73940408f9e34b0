/*
 * Holds the geometry, adjustment, scaling and backdrop functions against hand-worked values and
 * against OpenCV's results. The pixel tests share one path: a source frame is built from a fixed
 * pattern or seed, a reference is made with OpenCV or straight from a definition, the function
 * under test runs, and first_difference compares the two byte for byte. The display passes are
 * tried through plain tables, through each vector kernel level the processor has, or both. That
 * level is state shared by the whole process, so a test that changes it does so through AtLevel,
 * which puts the best level back when its scope ends.
 */
#include "video/display_pass.h"
#include "video/frame_ops.h"

#include <QTest>

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

// Every (b, g, r) combination once: 4096 × 4096 pixels.
Frame every_colour()
{
    // About 48 MB. A frame allocated whole has contiguous rows, which is what lets the loop below
    // run through all the pixels from the pointer to row 0.
    Frame f(4096, 4096, CV_8UC3);
    auto *p = f.ptr<cv::Vec3b>(0);
    // The counter itself is the colour: its low byte is blue, the next green, the top one red, and
    // the uchar casts drop the rest. For example i = 0x010203 gives (3, 2, 1). No combination is
    // missed or repeated, since i takes each 24-bit value once.
    for (int i = 0; i < (1 << 24); ++i)
        p[i] = cv::Vec3b(uchar(i), uchar(i >> 8), uchar(i >> 16));
    return f;
}

// What the fused pass must give: OpenCV's lookup and blend, then an opaque fourth byte.
Frame reference_display(const Frame &bgr, int bright, double contrast, double sat)
{
    // A separate frame is needed because apply_adjust hands back the input itself for neutral
    // settings; the conversion must not land in the source.
    Frame out;
    // The order matters for the reference: lookup first, then the saturation blend on the three
    // colour bytes, and only then the fourth byte, which BGR2BGRA sets to 255 so that no
    // adjustment touches it.
    cv::cvtColor(apply_adjust(bgr, make_lut(bright, contrast), sat), out, cv::COLOR_BGR2BGRA);
    return out;
}

// Empty when the frames are equal, otherwise a text that says how many bytes differ and where the
// first one lies. Callers test isEmpty() and pass the text on as the failure message.
QByteArray first_difference(const Frame &got, const Frame &want)
{
    // Checked first because cv::compare throws on frames of unequal size or type. It also means
    // that a result with the wrong number of channels counts as a difference.
    if (got.size() != want.size() || got.type() != want.type())
        return "size or type differs";
    cv::Mat diff;
    // reshape(1) views each row as single bytes without copying, so it also works on rows that are
    // not contiguous. The mask then has one channel, as findNonZero requires.
    cv::compare(got.reshape(1), want.reshape(1), diff, cv::CMP_NE);
    std::vector<cv::Point> where;
    cv::findNonZero(diff, where);
    if (where.empty())
        return {};
    // The points come in row order, so the front one is the topmost, leftmost difference. Its x
    // counts bytes, not pixels: byte 50 of a four-channel row is pixel 12, channel 2 (red), as 50
    // = 12·4 + 2.
    const cv::Point p = where.front();
    return QByteArray::number(int(where.size())) + " bytes differ, first at row "
        + QByteArray::number(p.y) + " byte " + QByteArray::number(p.x) + ": "
        + QByteArray::number(got.reshape(1).at<uchar>(p)) + " instead of "
        + QByteArray::number(want.reshape(1).at<uchar>(p));
}

// Random pixels of `size` from `seed`: a frame of its own or, with `view`, a region of a larger
// one (2 rows down, 3 pixels in), whose rows are not contiguous. `whole` receives the larger frame.
Frame random_source(QSize size, bool view, uint64_t seed, Frame *whole = nullptr)
{
    // The margin of 4 rows and 6 columns leaves room for the region's offset of 2 rows and 3
    // pixels, with random pixels on every side of it. A pass that reads past a row's end there
    // gets wrong colours, not zeros.
    Frame big(size.height() + 4, size.width() + 6, CV_8UC3);
    // A fixed seed gives the same pixels on each run, so a failure can be repeated.
    cv::RNG rng(seed);
    rng.fill(big, cv::RNG::UNIFORM, 0, 256);
    // Shares the pixels instead of copying them: with `view`, the returned region and the larger
    // frame are the same memory.
    if (whole)
        *whole = big;
    // The region keeps the larger frame's stride, and its reference keeps that buffer alive after
    // this function returns. The clone is packed, so its rows are contiguous.
    return view ? big(cv::Rect(3, 2, size.width(), size.height()))
                : big(cv::Rect(0, 0, size.width(), size.height())).clone();
}

// Nearest neighbour by its definition, pixel by pixel: output pixel (x, y) is the source pixel
// under its centre, ⌊(x + ½)·sw / dw⌋ across and ⌊(y + ½)·sh / dh⌋ down.
Frame nearest_reference(const Frame &src, QSize to)
{
    // Deliberately plain: one pixel at a time in double precision, with nothing shared with the
    // plans that the passes use.
    Frame out(to.height(), to.width(), CV_8UC3);
    for (int y = 0; y < out.rows; ++y) {
        // The centre of the last row, rows − ½, still maps below src.rows, so the index needs no
        // clamp. From 1080 to 720 rows, y = 0 gives ⌊0.75⌋ = 0 and y = 1 gives ⌊2.25⌋ = 2: source
        // row 1 is skipped.
        const int sy = int(std::floor((y + 0.5) * src.rows / out.rows));
        for (int x = 0; x < out.cols; ++x)
            out.at<cv::Vec3b>(y, x)
                = src.at<cv::Vec3b>(sy, int(std::floor((x + 0.5) * src.cols / out.cols)));
    }
    return out;
}

// The kernels this processor runs, from AVX2 up: each is held against the same reference.
std::vector<KernelLevel> kernel_levels()
{
    // Stays empty on a processor without AVX2. Loops over the result then do nothing, and a test
    // that also runs the plain tables still checks those.
    std::vector<KernelLevel> out;
    // The comparison below relies on the levels being declared in rising order, from none to
    // avx512. A new level has to keep that order and be added to this list to be tested.
    for (const KernelLevel l : {KernelLevel::avx2, KernelLevel::avx512})
        if (l <= display_kernels_best())
            out.push_back(l);
    return out;
}

// Prefix for failure messages. Whatever is not AVX-512 is called AVX2, which holds for the two
// levels that kernel_levels returns.
const char *level_name(KernelLevel l)
{
    return l == KernelLevel::avx512 ? "AVX-512: " : "AVX2: ";
}

// The kernels of one level while it lives, the best ones again after.
struct AtLevel
{
    explicit AtLevel(KernelLevel l) { set_display_kernel_level(l); }
    // A failing QVERIFY returns from the test function at once, and the destructor still runs
    // then, so the next test does not inherit a lower level. It restores the best level, not the
    // previous one: nested guards would not return to the outer level.
    ~AtLevel() { set_display_kernel_level(display_kernels_best()); }
};

} // namespace

// Qt Test calls each private slot as a test. A slot whose name ends in _data fills the table for
// the slot of the same name, which then runs once per row and fetches the columns by name and
// type; the strings in QFETCH and addColumn must therefore agree.
class TestFrameOps : public QObject
{
    Q_OBJECT

private slots:
    void letterbox_data();
    void letterbox();
    void pixel_letterbox_data();
    void pixel_letterbox();
    void scaling_shares_a_frame_of_the_right_size();
    void scaling_filter_data();
    void scaling_filter();
    void lut_data();
    void lut();
    void adjustment_never_writes_its_input_data();
    void adjustment_never_writes_its_input();
    void display_pass_equals_opencv_data();
    void display_pass_equals_opencv();
    void display_pass_equals_opencv_at_odd_sizes_data();
    void display_pass_equals_opencv_at_odd_sizes();
    void display_pass_never_writes_its_input();
    void lookup_line_data();
    void lookup_line();
    void lookup_lines_of_every_panel_setting();
    void adjusted_frame_equals_opencv();
    void half_pass_equals_resize_then_pass_data();
    void half_pass_equals_resize_then_pass();
    void scaled_pass_equals_resize_then_pass_data();
    void scaled_pass_equals_resize_then_pass();
    void scaled_pass_rounds_row_ends_as_opencv();
    void scaled_pass_into_an_area_data();
    void scaled_pass_into_an_area();
    void nearest_pass_equals_reference_data();
    void nearest_pass_equals_reference();
    void nearest_pass_into_an_area_data();
    void nearest_pass_into_an_area();
    void backdrop_thumb_equals_opencv_data();
    void backdrop_thumb_equals_opencv();
    void backdrop_geometry_data();
    void backdrop_geometry();
    void backdrop_of_a_pillarboxed_picture_keeps_black_bars();
};

// Each row gives the area, the picture and the rectangle it must take. The scale is the smaller of
// the two side ratios: 1440 × 1080 in 1280 × 720 scales by 2/3 to 960 × 720, and the 320 columns
// left over are split into 160 on each side.
void TestFrameOps::letterbox_data()
{
    QTest::addColumn<QSize>("area");
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QRect>("placed");
    QTest::newRow("16:9 in 16:9") << QSize(1280, 720) << QSize(1920, 1080)
                                  << QRect(0, 0, 1280, 720);
    QTest::newRow("4:3 shows bars left and right")
        << QSize(1280, 720) << QSize(1440, 1080) << QRect(160, 0, 960, 720);
    QTest::newRow("21:9 shows bars top and bottom")
        << QSize(1280, 720) << QSize(2560, 1080) << QRect(0, 90, 1280, 540);
    QTest::newRow("enlarging") << QSize(1920, 1080) << QSize(640, 480) << QRect(240, 0, 1440, 1080);
    // Scale 2.5: 2.5 rounds to 2 and 7.5 to 8 (halves to even); the rest centres rounding down.
    QTest::newRow("half to even, down") << QSize(5, 100) << QSize(2, 1) << QRect(0, 49, 5, 2);
    // The height is 3 · 2.5 = 7.5, which goes to the even 8, and (100 − 8) / 2 = 46 places it.
    QTest::newRow("half to even, up") << QSize(5, 100) << QSize(2, 3) << QRect(0, 46, 5, 8);
    QTest::newRow("half to even, width") << QSize(100, 5) << QSize(1, 2) << QRect(49, 0, 2, 5);
    QTest::newRow("odd remainder centres down")
        << QSize(101, 50) << QSize(100, 50) << QRect(0, 0, 100, 50);
    QTest::newRow("never below one pixel") << QSize(3, 3) << QSize(3000, 1) << QRect(0, 1, 3, 1);
}

void TestFrameOps::letterbox()
{
    QFETCH(QSize, area);
    QFETCH(QSize, image);
    QFETCH(QRect, placed);
    // The leading :: is needed: inside the class, the plain name means this test slot, which hides
    // the free function.
    const Letterbox b = ::letterbox(area.width(), area.height(), image.width(), image.height());
    QCOMPARE(QRect(b.x, b.y, b.dw, b.dh), placed);
}

// Where the picture fits, the scale is the whole part of the smaller side ratio. For 256 × 224 in
// 1920 × 1080 the ratios are 7.5 and about 4.82, so the scale is 4 and the size 1024 × 896, with
// 448 columns and 92 rows before it.
void TestFrameOps::pixel_letterbox_data()
{
    QTest::addColumn<QSize>("area");
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QRect>("placed");
    QTest::addColumn<double>("scale");
    QTest::newRow("320 × 240 in 1080p: 4, not 4.5")
        << QSize(1920, 1080) << QSize(320, 240) << QRect(320, 60, 1280, 960) << 4.0;
    QTest::newRow("256 × 224 in 1080p: 4, not 4.8 across")
        << QSize(1920, 1080) << QSize(256, 224) << QRect(448, 92, 1024, 896) << 4.0;
    QTest::newRow("720p in 1080p: 1, centred, not 1.5")
        << QSize(1920, 1080) << QSize(1280, 720) << QRect(320, 180, 1280, 720) << 1.0;
    QTest::newRow("exactly twice")
        << QSize(1280, 720) << QSize(640, 360) << QRect(0, 0, 1280, 720) << 2.0;
    // Leftovers of 5 and 7: halves of 2.5 and 3.5 go to the even neighbours 2 and 4.
    QTest::newRow("odd leftovers, 3")
        << QSize(298, 170) << QSize(97, 55) << QRect(4, 2, 291, 165) << 3.0;
    QTest::newRow("odd leftovers, 1")
        << QSize(105, 57) << QSize(100, 50) << QRect(2, 4, 100, 50) << 1.0;
    QTest::newRow("a leftover of 1 stays left")
        << QSize(101, 50) << QSize(100, 50) << QRect(0, 0, 100, 50) << 1.0;
    // Smaller than the picture: placed as the smooth rule places it.
    QTest::newRow("1080p in 720p")
        << QSize(1280, 720) << QSize(1920, 1080) << QRect(0, 0, 1280, 720) << 2.0 / 3.0;
    // Only the width is too small here, yet that is enough to give up whole factors. The height is
    // 1080 · 1000 / 1920 = 562.5, which goes to the even 562, and (1000 − 562) / 2 = 219.
    QTest::newRow("narrower only: letterboxed")
        << QSize(1000, 1000) << QSize(1920, 1080) << QRect(0, 219, 1000, 562) << 1000.0 / 1920.0;
}

void TestFrameOps::pixel_letterbox()
{
    QFETCH(QSize, area);
    QFETCH(QSize, image);
    QFETCH(QRect, placed);
    QFETCH(double, scale);
    const Letterbox b
        = ::pixel_letterbox(area.width(), area.height(), image.width(), image.height());
    QCOMPARE(QRect(b.x, b.y, b.dw, b.dh), placed);
    // QCOMPARE compares doubles with a relative tolerance, so fractions such as 2/3 need not match
    // to the last bit.
    QCOMPARE(b.scale, scale);
    // A scale below 1 means the picture did not fit. The expected rectangles are written out in
    // the table, and this ties them to the smooth rule as well, so the two functions cannot drift
    // apart for such pictures.
    if (scale < 1.0) {
        const Letterbox smooth
            = ::letterbox(area.width(), area.height(), image.width(), image.height());
        QCOMPARE(QRect(b.x, b.y, b.dw, b.dh), QRect(smooth.x, smooth.y, smooth.dw, smooth.dh));
    }
}

void TestFrameOps::scaling_shares_a_frame_of_the_right_size()
{
    const Frame src(720, 1280, CV_8UC3, cv::Scalar(10, 20, 30));
    // This letterbox has the source's own size at scale 1, the case in which the frame may be
    // passed on as it is.
    const Frame same = scale_for_display(src, ::letterbox(1280, 720, 1280, 720));
    QCOMPARE(same.data, src.data); // already the display size: neither resized nor copied

    const Frame down = scale_for_display(src, ::letterbox(640, 360, 1280, 720));
    QCOMPARE(down.cols, 640);
    QCOMPARE(down.rows, 360);
    QVERIFY(down.data != src.data);
    // A frame of one colour keeps it through any filter whose weights sum to one, so the value can
    // be checked without knowing which filter ran.
    QCOMPARE(down.at<cv::Vec3b>(100, 100), cv::Vec3b(10, 20, 30));
}

// Each row names the filter expected and the one that must not have been used. Both areas have the
// source's 4:3 shape, so the letterbox fills them and the output has exactly the area's size.
void TestFrameOps::scaling_filter_data()
{
    QTest::addColumn<QSize>("area");
    QTest::addColumn<int>("filter");
    QTest::addColumn<int>("other");
    QTest::newRow("shrinking is bilinear")
        << QSize(40, 30) << int(cv::INTER_LINEAR) << int(cv::INTER_CUBIC);
    QTest::newRow("enlarging is bicubic")
        << QSize(100, 75) << int(cv::INTER_CUBIC) << int(cv::INTER_LINEAR);
}

void TestFrameOps::scaling_filter()
{
    QFETCH(QSize, area);
    QFETCH(int, filter);
    QFETCH(int, other);
    // A busy picture, so that the two filters give different pixels.
    Frame src(48, 64, CV_8UC3);
    // The products wrap at 256, which makes steep jumps between neighbours: at x = 2, y = 1 the
    // pixel is (165, 106, 29). Over smooth gradients the two filters could agree.
    for (int y = 0; y < src.rows; ++y)
        for (int x = 0; x < src.cols; ++x)
            src.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar((x * 37 + y * 91) % 256),
                                                uchar((x * 53) % 256), uchar((y * 29) % 256));
    const Frame out = scale_for_display(src, ::letterbox(area.width(), area.height(), 64, 48));
    QCOMPARE(QSize(out.cols, out.rows), area);
    Frame want, unwanted;
    cv::resize(src, want, cv::Size(area.width(), area.height()), 0, 0, filter);
    cv::resize(src, unwanted, cv::Size(area.width(), area.height()), 0, 0, other);
    // Guards the test itself: if both filters gave the same pixels, the exact match below would
    // say nothing about which one was chosen.
    QVERIFY(cv::norm(want, unwanted, cv::NORM_INF) > 0);
    QCOMPARE(cv::norm(out, want, cv::NORM_INF), 0.0);
}

// The values follow (in − 128) · contrast + 128 + bright, clamped to 0–255 with the fraction
// dropped. With contrast 1.5 and brightness 100, an input of 200 gives 108 + 228 = 336, which
// clips to 255.
void TestFrameOps::lut_data()
{
    QTest::addColumn<int>("bright");
    QTest::addColumn<double>("contrast");
    QTest::addColumn<int>("in");
    QTest::addColumn<int>("out");
    QTest::newRow("contrast 0.5 lifts black") << 0 << 0.5 << 0 << 64;
    QTest::newRow("contrast 0.5 drops the fraction of 191.5") << 0 << 0.5 << 255 << 191;
    QTest::newRow("contrast 1.5, +100 at mid-grey") << 100 << 1.5 << 128 << 228;
    QTest::newRow("contrast 1.5, +100 clips") << 100 << 1.5 << 200 << 255;
    QTest::newRow("brightness −100 clips at 0") << -100 << 1.0 << 50 << 0;
    QTest::newRow("contrast 1.2 truncates 0.4 down") << 0 << 1.2 << 130 << 130;
    // In double precision (18 − 128)·1.1 + 128 is 6.99999…; in single precision it is 7.
    QTest::newRow("single precision") << 0 << 1.1 << 18 << 7;
}

void TestFrameOps::lut()
{
    QFETCH(int, bright);
    QFETCH(double, contrast);
    QFETCH(int, in);
    QFETCH(int, out);
    const std::optional<Lut> t = make_lut(bright, contrast);
    QVERIFY(t.has_value());
    QCOMPARE(int((*t)[size_t(in)]), out);
    // Neutral settings give no table at all, not an identity table. apply_adjust can then skip the
    // lookup, and callers must check the optional before they dereference it.
    QVERIFY(!make_lut(0, 1.0).has_value());
}

// The `shared` column says whether the result may be the input's own memory, which is so for
// neutral settings alone.
void TestFrameOps::adjustment_never_writes_its_input_data()
{
    QTest::addColumn<int>("bright");
    QTest::addColumn<double>("contrast");
    QTest::addColumn<double>("sat");
    QTest::addColumn<bool>("shared");
    QTest::addColumn<cv::Vec3b>("pixel"); // what (B 200, G 100, R 50) becomes
    QTest::newRow("neutral passes the frame itself")
        << 0 << 1.0 << 1.0 << true << cv::Vec3b(200, 100, 50);
    // Grey of (200, 100, 50): 0.114·200 + 0.587·100 + 0.299·50 = 96.45 → 96.
    QTest::newRow("saturation 0 is grey") << 0 << 1.0 << 0.0 << false << cv::Vec3b(96, 96, 96);
    // The blend is sat · value + (1 − sat) · grey with grey 96: blue is 2 · 200 − 96 = 304,
    // clipped to 255, green 200 − 96 = 104 and red 100 − 96 = 4.
    QTest::newRow("saturation 2 moves away from grey")
        << 0 << 1.0 << 2.0 << false << cv::Vec3b(255, 104, 4);
    QTest::newRow("brightness alone") << 20 << 1.0 << 1.0 << false << cv::Vec3b(220, 120, 70);
    // The lookup turns the pixel into (220, 120, 70), whose grey is 25.08 + 70.44 + 20.93 =
    // 116.45, with the fraction dropped.
    QTest::newRow("lookup before blend") << 20 << 1.0 << 0.0 << false << cv::Vec3b(116, 116, 116);
}

void TestFrameOps::adjustment_never_writes_its_input()
{
    QFETCH(int, bright);
    QFETCH(double, contrast);
    QFETCH(double, sat);
    QFETCH(bool, shared);
    QFETCH(cv::Vec3b, pixel);
    const Frame src(4, 6, CV_8UC3, cv::Scalar(200, 100, 50));
    const Frame out = apply_adjust(src, make_lut(bright, contrast), sat);
    // Compares in both directions: a neutral call must not copy, and any other call must not
    // return the source's buffer.
    QCOMPARE(out.data == src.data, shared);
    QCOMPARE(out.at<cv::Vec3b>(2, 3), pixel);
    QCOMPARE(src.at<cv::Vec3b>(2, 3), cv::Vec3b(200, 100, 50));

    // A grey pixel keeps its value at any saturation.
    const Frame grey(2, 2, CV_8UC3, cv::Scalar::all(90));
    // For equal channels grey is the value itself, and the two weights sum to one: 2 · 90 − 90 =
    // 90. The empty optional leaves the lookup out, so only the blend is tested.
    QCOMPARE(apply_adjust(grey, std::nullopt, 2.0).at<cv::Vec3b>(1, 1), cv::Vec3b(90, 90, 90));
}

// The rows cover the lookup alone, the blend alone, both together and neither, with the extremes
// of each. Each row is run over all 2²⁴ colours, so these settings are checked completely, not by
// sample.
void TestFrameOps::display_pass_equals_opencv_data()
{
    QTest::addColumn<int>("bright");
    QTest::addColumn<double>("contrast");
    QTest::addColumn<double>("sat");
    QTest::newRow("neutral") << 0 << 1.0 << 1.0;
    QTest::newRow("brightness alone") << 35 << 1.0 << 1.0;
    QTest::newRow("fractional contrast alone") << 0 << 1.37 << 1.0;
    QTest::newRow("saturation alone") << 0 << 1.0 << 1.4;
    QTest::newRow("grey") << 0 << 1.0 << 0.0;
    QTest::newRow("saturation 2") << 0 << 1.0 << 2.0;
    QTest::newRow("all three moved") << 20 << 1.3 << 1.4;
    QTest::newRow("low contrast, dark, faded") << -45 << 0.55 << 0.33;
    QTest::newRow("extremes up") << 100 << 2.0 << 2.0;
    QTest::newRow("extremes down") << -100 << 0.5 << 0.0;
    QTest::newRow("fractions that round near halves") << 7 << 1.1 << 0.05;
    QTest::newRow("just off neutral") << 1 << 0.99 << 1.01;
    // Rounding bent the lookup's steps off any line: the kernels' floating-point lookup.
    QTest::newRow("steps off a line") << 5 << 1.2 << 1.4;
}

void TestFrameOps::display_pass_equals_opencv()
{
    QFETCH(int, bright);
    QFETCH(double, contrast);
    QFETCH(double, sat);
    // Static, so the 48 MB frame is built once and used for every row of the table. It is const
    // because all of them read it.
    static const Frame all = every_colour();
    const Frame want = reference_display(all, bright, contrast, sat);
    // Through the tables alone, and through the vector kernels where the processor has them.
    const AdjustTables tables = make_adjust_tables(make_lut(bright, contrast), sat);
    // Tables made from a finished lookup table do not use the vector kernels; those made from
    // brightness and contrast may. The flag is checked so that this run really takes the plain
    // path.
    QVERIFY(!tables.simd);
    const QByteArray diff = first_difference(display_pass(all, tables), want);
    QVERIFY2(diff.isEmpty(), QByteArray("tables: ").append(diff).constData());
    for (const KernelLevel level : kernel_levels()) {
        // The guard comes before both the tables and the pass, so that both run at the level being
        // tested. It must stay a named variable: an unnamed temporary would restore the best level
        // at the end of this very line.
        const AtLevel at(level);
        const AdjustTables kernels = make_adjust_tables(bright, contrast, sat);
        QVERIFY(kernels.simd);
        const Frame got = display_pass(all, kernels);
        QCOMPARE(got.type(), CV_8UC4);
        QVERIFY(got.isContinuous());
        const QByteArray diff = first_difference(got, want);
        QVERIFY2(diff.isEmpty(), QByteArray(level_name(level)).append(diff).constData());
    }
}

// Sizes that do not fill whole vector steps. The remaining pixels of a row have to come out the
// same as those handled in wide steps, and a row's end must not be taken for the start of the
// next.
void TestFrameOps::display_pass_equals_opencv_at_odd_sizes_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("view"); // a region of a larger frame, rows not contiguous
    QTest::newRow("odd width and height") << QSize(1001, 37) << false;
    QTest::newRow("one pixel") << QSize(1, 1) << false;
    QTest::newRow("a few pixels, tail only") << QSize(5, 1) << false;
    QTest::newRow("a region of a frame") << QSize(333, 71) << true;
}

void TestFrameOps::display_pass_equals_opencv_at_odd_sizes()
{
    QFETCH(QSize, size);
    QFETCH(bool, view);
    const Frame src = random_source(size, view, uint64_t(size.width() * 7919 + size.height()));
    // Checks the source before it is used: a region of several rows has gaps between them, while a
    // single row counts as contiguous even when it is a region. Without this the view row might
    // not test strides at all.
    QCOMPARE(src.isContinuous(), !view || size.height() == 1);
    // One setting with everything moved, one that only blends to grey, one dark and strongly
    // saturated, and the neutral one, where the pass has just the fourth byte to add.
    for (const auto &[bright, contrast, sat] :
         {std::tuple {20, 1.3, 1.4}, {0, 1.0, 0.0}, {-60, 0.7, 1.9}, {0, 1.0, 1.0}}) {
        const Frame want = reference_display(src, bright, contrast, sat);
        const Frame tables = display_pass(src, make_adjust_tables(make_lut(bright, contrast), sat));
        QVERIFY(tables.isContinuous());
        const QByteArray diff = first_difference(tables, want);
        QVERIFY2(diff.isEmpty(), QByteArray("tables: ").append(diff).constData());
        for (const KernelLevel level : kernel_levels()) {
            const AtLevel at(level);
            const Frame got = display_pass(src, make_adjust_tables(bright, contrast, sat));
            QVERIFY(got.isContinuous());
            const QByteArray diff = first_difference(got, want);
            QVERIFY2(diff.isEmpty(), QByteArray(level_name(level)).append(diff).constData());
        }
    }
}

// Unlike apply_adjust, the display pass never shares its input, since its output has four bytes
// per pixel. A brightness change is tried without and with the blend, and the source pixel is read
// again after each.
void TestFrameOps::display_pass_never_writes_its_input()
{
    const Frame src(4, 6, CV_8UC3, cv::Scalar(200, 100, 50));
    for (const double sat : {1.0, 0.0}) {
        const Frame out = display_pass(src, make_adjust_tables(make_lut(20, 1.0), sat));
        QVERIFY(out.data != src.data);
        QCOMPARE(src.at<cv::Vec3b>(2, 3), cv::Vec3b(200, 100, 50));
    }
    // The fourth byte is opaque: B, G, R, 255 is what a Format_RGB32 image holds.
    const Frame out = display_pass(src, make_adjust_tables(std::nullopt, 1.0));
    QCOMPARE(out.at<cv::Vec4b>(3, 5), cv::Vec4b(200, 100, 50, 255));
}

namespace {

// Where the lookup's line gives another value than the table for some x, in or beyond the bytes'
// range (a bicubic sum overshoots both ways), the first such x as text.
QByteArray line_differs(const KernelParams &p)
{
    // The clamp limits are the table's values at its two ends, taken with min and max so that a
    // falling table would work too.
    const int lo = std::min(p.map[0], p.map[255]), hi = std::max(p.map[0], p.map[255]);
    for (int x = -256; x < 512; ++x) {
        // 64-bit arithmetic keeps the product from overflowing, and the shift rounds down for
        // negative sums too, where a division would round towards zero.
        const int64_t along = (int64_t(x) * p.line_mul + p.line_add) >> LOOKUP_LINE_SHIFT;
        const int got = int(std::clamp<int64_t>(along, lo, hi));
        // The table clamps the input, the line clamps its output, and the two must agree. With
        // brightness 35 alone, x = −10 reads the table at 0, which is 35; the line gives 25 there,
        // and the lower limit raises it to 35.
        const int want = p.map[size_t(std::clamp(x, 0, 255))];
        if (got != want)
            return "at " + QByteArray::number(x) + ": " + QByteArray::number(got) + " instead of "
                + QByteArray::number(want);
    }
    return {};
}

// The same where the clamp comes first, on four times each byte: the bilinear step's way.
QByteArray clamped_in_differs(const KernelParams &p)
{
    for (int x = 0; x < 256; ++x) {
        // Here the input is limited and the result is not clamped afterwards, so in_lo and in_hi
        // must already keep the line within the table's values. Both limits are in quarters of a
        // level, like the input.
        const int64_t quarters = std::clamp<int64_t>(4 * x, p.in_lo, p.in_hi);
        // Input and offset are both four times larger, and the two extra bits of shift take that
        // out again. For x = 10 within the limits, (40 · line_mul + 4 · line_add) shifted by two
        // more bits equals (10 · line_mul + line_add) shifted as above, exactly.
        const int64_t got
            = (quarters * p.line_mul + 4 * int64_t(p.line_add)) >> (LOOKUP_LINE_SHIFT + 2);
        if (got != p.map[size_t(x)])
            return "clamped first, at " + QByteArray::number(x) + ": " + QByteArray::number(got)
                + " instead of " + QByteArray::number(p.map[size_t(x)]);
    }
    return {};
}

// Fills in what fit_lookup_line works from. It dereferences make_lut's result without a check, so
// it must not be called with brightness 0 and contrast 1, for which there is no table.
KernelParams lookup_params(int bright, double contrast)
{
    KernelParams p;
    p.lookup = true;
    p.contrast = float(contrast);
    p.bright = float(bright);
    p.map = *make_lut(bright, contrast);
    return p;
}

} // namespace

// The `line` column says whether an integer multiply, add and shift can reproduce the table
// exactly. Where it cannot, the flag must be false.
void TestFrameOps::lookup_line_data()
{
    QTest::addColumn<int>("bright");
    QTest::addColumn<double>("contrast");
    QTest::addColumn<bool>("line");
    QTest::newRow("all three moved") << 20 << 1.3 << true;
    QTest::newRow("brightness alone") << 35 << 1.0 << true;
    // The table is 0 up to x = 109, where (109 − 128) · 1.5 + 28 = −0.5, and then rises to 218 at
    // 255. The fitted line goes on below 0, so the clamp has to produce the flat part.
    QTest::newRow("clamped at both ends") << -100 << 1.5 << true;
    QTest::newRow("low contrast") << -45 << 0.55 << true;
    // (x − 128)·1.2 lands on whole numbers every five steps: rounded to just below them up to
    // x = 43, exact from 48 on. No line keeps both.
    QTest::newRow("steps bent by rounding") << 5 << 1.2 << false;
    QTest::newRow("contrast beyond 16 bits") << 100 << 2.0 << false;
}

void TestFrameOps::lookup_line()
{
    QFETCH(int, bright);
    QFETCH(double, contrast);
    QFETCH(bool, line);
    KernelParams p = lookup_params(bright, contrast);
    fit_lookup_line(p);
    QCOMPARE(p.line, line);
    // Every line of the panel's rises, and its clamp can come first.
    QCOMPARE(p.line_in, line);
    // The line's values are looked at only if a line was found. Each check returns an empty text
    // on success, so joining the two is empty only when both pass.
    if (line) {
        const QByteArray diff = line_differs(p) + clamped_in_differs(p);
        QVERIFY2(diff.isEmpty(), diff.constData());
    }
}

// Goes through brightness −100 to 100 and contrast 50 to 150 %: 201 · 101 = 20301 settings less
// the neutral one. Not each has a line, but a line that is claimed must match its table
// everywhere.
void TestFrameOps::lookup_lines_of_every_panel_setting()
{
    int lines = 0;
    for (int bright = -100; bright <= 100; ++bright)
        for (int percent = 50; percent <= 150; ++percent) {
            // The neutral setting has no lookup table, and lookup_params would dereference an
            // empty optional.
            if (bright == 0 && percent == 100)
                continue;
            KernelParams p = lookup_params(bright, percent / 100.0);
            fit_lookup_line(p);
            if (!p.line)
                continue;
            // Counted so that the check after the loops can tell a working fit from one that finds
            // no lines and therefore never fails in here.
            ++lines;
            QVERIFY(p.line_in);
            const QByteArray diff = line_differs(p) + clamped_in_differs(p);
            QVERIFY2(diff.isEmpty(),
                     QByteArray::number(bright)
                         .append(", ")
                         .append(QByteArray::number(percent))
                         .append("%: ")
                         .append(diff)
                         .constData());
        }
    // Most settings take the integer steps; a fit that gave up on all would pass the above.
    QVERIFY2(lines > 19000, QByteArray::number(lines).constData());
}

// adjust_frame keeps three channels, so the reference is apply_adjust without the added fourth
// byte; first_difference would report a four-channel result by its type. The source is a region
// with gaps between its rows, and the neutral setting is included.
void TestFrameOps::adjusted_frame_equals_opencv()
{
    const Frame src = random_source(QSize(301, 67), true, 99);
    for (const auto &[bright, contrast, sat] :
         {std::tuple {0, 1.0, 1.0}, {20, 1.3, 1.4}, {-60, 0.7, 0.0}, {0, 1.0, 1.9}}) {
        const Frame got = adjust_frame(src, make_adjust_tables(bright, contrast, sat));
        const Frame want = apply_adjust(src, make_lut(bright, contrast), sat);
        const QByteArray diff = first_difference(got, want);
        QVERIFY2(diff.isEmpty(), diff.constData());
    }
}

// Sizes are those of the source and must be even, as the result is exactly half: 1002 × 38 gives
// 501 × 19, odd on both sides, and 30 × 4 gives rows of only 15 pixels.
void TestFrameOps::half_pass_equals_resize_then_pass_data()
{
    QTest::addColumn<QSize>("size"); // of the source, even
    QTest::addColumn<bool>("view"); // a region of a larger frame, rows not contiguous
    QTest::newRow("4K into 1080p") << QSize(3840, 2160) << false;
    QTest::newRow("odd half width and height") << QSize(1002, 38) << false;
    QTest::newRow("one output pixel") << QSize(2, 2) << false;
    QTest::newRow("shorter than one vector") << QSize(30, 4) << false;
    QTest::newRow("a region of a frame") << QSize(666, 142) << true;
}

void TestFrameOps::half_pass_equals_resize_then_pass()
{
    QFETCH(QSize, size);
    QFETCH(bool, view);
    // The half pass has vector kernels only. Without them there is nothing to compare, so the row
    // is reported as skipped, not as passed.
    if (!display_kernels_available())
        QSKIP("this processor has no AVX2 and FMA; the view scales with OpenCV");
    Frame big;
    const Frame src
        = random_source(size, view, uint64_t(size.width() * 104729 + size.height()), &big);
    Frame half;
    // At exactly half size each output centre lies in the middle of four source pixels, which
    // bilinear weighs equally. The result is rounded to bytes here, before any adjustment, and the
    // pass must round at the same point to match.
    cv::resize(src, half, cv::Size(size.width() / 2, size.height() / 2), 0, 0, cv::INTER_LINEAR);
    for (const auto &[bright, contrast, sat] : {std::tuple {0, 1.0, 1.0},
                                                {20, 1.3, 1.4},
                                                {-60, 0.7, 0.0},
                                                {0, 1.0, 1.9},
                                                {35, 1.0, 1.0}}) {
        for (const KernelLevel level : kernel_levels()) {
            const AtLevel at(level);
            const AdjustTables t = make_adjust_tables(bright, contrast, sat);
            QVERIFY(t.simd);
            const Frame got = display_pass_half(src, t);
            QCOMPARE(got.size(), half.size());
            QVERIFY(got.isContinuous());
            const QByteArray diff
                = first_difference(got, reference_display(half, bright, contrast, sat));
            QVERIFY2(diff.isEmpty(), QByteArray(level_name(level)).append(diff).constData());
            // Pixel (1, 1) of a region that starts 2 rows down and 3 pixels in is row 3, column 4
            // of the larger frame. For a source that is a clone, the larger frame still holds the
            // colours from before the pass.
            QCOMPARE(src.at<cv::Vec3b>(1, 1), big.at<cv::Vec3b>(view ? 3 : 1, view ? 4 : 1));
        }
    }
}

void TestFrameOps::scaled_pass_equals_resize_then_pass_data()
{
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QSize>("to");
    QTest::addColumn<bool>("view"); // a region of a larger frame, rows not contiguous
    // The screens players use, up and down, and odd sizes whose rows end in every way a vector
    // step can leave them (bicubic rounds the last bytes of a row apart).
    QTest::newRow("720p into 1080p") << QSize(1280, 720) << QSize(1920, 1080) << false;
    QTest::newRow("1080p into 1366x768") << QSize(1920, 1080) << QSize(1366, 768) << false;
    QTest::newRow("1080p into 900p") << QSize(1920, 1080) << QSize(1600, 900) << false;
    QTest::newRow("1080p into 1440p") << QSize(1920, 1080) << QSize(2560, 1440) << false;
    QTest::newRow("1080p into 4K") << QSize(1920, 1080) << QSize(3840, 2160) << false;
    QTest::newRow("1440p into 4K") << QSize(2560, 1440) << QSize(3840, 2160) << false;
    QTest::newRow("720p into 1440p") << QSize(1280, 720) << QSize(2560, 1440) << false;
    QTest::newRow("480p into 1080p") << QSize(720, 480) << QSize(1620, 1080) << false;
    QTest::newRow("4K into 1366x768") << QSize(3840, 2160) << QSize(1366, 768) << false;
    QTest::newRow("1080p into 720p, two thirds") << QSize(1920, 1080) << QSize(1280, 720) << false;
    QTest::newRow("4K into 1440p, two thirds") << QSize(3840, 2160) << QSize(2560, 1440) << false;
    QTest::newRow("odd thirds") << QSize(1011, 57) << QSize(674, 38) << false;
    QTest::newRow("two thirds, shorter than two steps") << QSize(27, 6) << QSize(18, 4) << false;
    QTest::newRow("odd, up a little") << QSize(101, 37) << QSize(103, 41) << false;
    QTest::newRow("odd, up") << QSize(67, 29) << QSize(211, 91) << false;
    QTest::newRow("odd, down") << QSize(333, 97) << QSize(121, 35) << false;
    QTest::newRow("odd, down a little") << QSize(1001, 77) << QSize(999, 75) << false;
    QTest::newRow("wider, not taller") << QSize(40, 50) << QSize(57, 50) << false;
    QTest::newRow("taller, not wider") << QSize(64, 20) << QSize(64, 53) << false;
    // Three rows shrink to one: the whole picture is a single output row, first and last at once.
    QTest::newRow("one row") << QSize(50, 3) << QSize(75, 1) << false;
    // With one source row, a filter's rows above and below do not exist, so the edge row has to
    // stand in for each of them.
    QTest::newRow("from one row") << QSize(40, 1) << QSize(60, 4) << false;
    // Eight widths in a row leave every possible remainder of 3·width by 8: 48, 51, 54, 57, 60,
    // 63, 66 and 69 bytes leave 0, 3, 6, 1, 4, 7, 2 and 5. Each length of the separately rounded
    // row end is thus met.
    for (int w = 16; w < 24; ++w)
        QTest::addRow("%d wide, up", w) << QSize(11, 5) << QSize(w, 9) << false;
    QTest::newRow("a region of a frame, up") << QSize(355, 71) << QSize(600, 120) << true;
    QTest::newRow("a region of a frame, down") << QSize(355, 71) << QSize(250, 50) << true;
    QTest::newRow("a region of a frame, two thirds") << QSize(999, 141) << QSize(666, 94) << true;
}

void TestFrameOps::scaled_pass_equals_resize_then_pass()
{
    QFETCH(QSize, from);
    QFETCH(QSize, to);
    QFETCH(bool, view);
    if (!display_kernels_available())
        QSKIP("this processor has no AVX2 and FMA; the view scales with OpenCV");
    const Frame src = random_source(from, view, uint64_t(from.width() * 7919 + to.width()));
    const cv::Size size(to.width(), to.height());
    // Both filters are tried on every size, although scale_for_display takes bicubic to enlarge
    // and bilinear to shrink. This covers bicubic shrinking and bilinear enlarging too.
    for (const bool cubic : {false, true}) {
        // The plan depends on the sizes and the filter alone, so one plan serves every level and
        // every setting below.
        const ScalePlan plan
            = make_scale_plan(from.width(), from.height(), to.width(), to.height(), cubic);
        QVERIFY(scale_plan_fused(plan));
        Frame scaled;
        cv::resize(src, scaled, size, 0, 0, cubic ? cv::INTER_CUBIC : cv::INTER_LINEAR);
        for (const KernelLevel level : kernel_levels()) {
            const AtLevel at(level);
            // The setting (5, 1.2) is one whose table fits no integer line, which sends the lookup
            // after scaling down its floating-point route; others, such as (35, 1.0), take the
            // integer one.
            for (const auto &[bright, contrast, sat] : {std::tuple {0, 1.0, 1.0},
                                                        {20, 1.3, 1.4},
                                                        {-60, 0.7, 0.0},
                                                        {0, 1.0, 1.9},
                                                        {5, 1.2, 1.0},
                                                        {8, 1.08, 1.4},
                                                        {35, 1.0, 1.0}}) {
                const AdjustTables t = make_adjust_tables(bright, contrast, sat);
                QVERIFY(t.simd);
                const Frame got = display_pass_scaled(src, plan, t);
                QVERIFY(got.isContinuous());
                // The reference scales to whole bytes first and adjusts those. A pass that carried
                // fractions from the scaling into the lookup would be off by a level in places.
                const QByteArray diff
                    = first_difference(got, reference_display(scaled, bright, contrast, sat));
                QVERIFY2(diff.isEmpty(),
                         QByteArray(level_name(level))
                             .append(cubic ? "bicubic: " : "bilinear: ")
                             .append(diff)
                             .constData());
            }
        }
    }
}

// Bicubic rounds the last (3·width mod 8) bytes of each row in integers and the others in floating
// point; the two rarely differ, so random frames seldom show a pass that rounds them alike. In
// this source (found by search) they differ at byte 50 of row 6 of a 17 × 9 result.
void TestFrameOps::scaled_pass_rounds_row_ends_as_opencv()
{
    if (!display_kernels_available())
        QSKIP("this processor has no AVX2 and FMA; the view scales with OpenCV");
    Frame src(5, 5, CV_8UC3);
    // The seed belongs to the sizes 5 × 5 and 17 × 9: with another seed or size the two roundings
    // would probably agree and the test would lose its point. A row has 51 bytes and 51 mod 8 = 3,
    // so bytes 48 to 50, the last pixel, are rounded in integers.
    cv::RNG rng(391);
    rng.fill(src, cv::RNG::UNIFORM, 0, 256);
    Frame scaled;
    cv::resize(src, scaled, cv::Size(17, 9), 0, 0, cv::INTER_CUBIC);
    const ScalePlan plan = make_scale_plan(5, 5, 17, 9, true);
    QVERIFY(scale_plan_fused(plan));
    // Neutral settings, so that no lookup or blend can hide a difference of one level in the
    // scaling.
    const AdjustTables t = make_adjust_tables(0, 1.0, 1.0);
    QVERIFY(t.simd);
    const QByteArray diff = first_difference(display_pass_scaled(src, plan, t),
                                             reference_display(scaled, 0, 1.0, 1.0));
    QVERIFY2(diff.isEmpty(), diff.constData());
}

void TestFrameOps::scaled_pass_into_an_area_data()
{
    // Columns x0 to x1 and rows y0 to y1 of the picture, as the bands beside the open panel and
    // the strips around its corners cut it: at the left edge, within the kernels' wide steps, not
    // on their boundaries, at the row end past them, one pixel.
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QSize>("to");
    QTest::addColumn<QRect>("area");
    // The two sizes serve as source and as target by turns: the rows named up go from 640 × 360 to
    // 1000 × 563, the rows named down the other way.
    const QSize up(1000, 563), down(640, 360);
    QTest::newRow("up, left edge") << down << up << QRect(0, 0, 16, 563);
    QTest::newRow("up, narrow, unaligned") << down << up << QRect(7, 3, 6, 40);
    QTest::newRow("up, middle") << down << up << QRect(333, 100, 17, 200);
    QTest::newRow("up, right half") << down << up << QRect(500, 0, 500, 563);
    QTest::newRow("up, row end") << down << up << QRect(979, 10, 21, 500);
    // The very last pixel: both its column and its row take the filter beyond the source's edge.
    QTest::newRow("up, last pixel") << down << up << QRect(999, 562, 1, 1);
    QTest::newRow("down, middle") << up << down << QRect(201, 17, 95, 300);
    QTest::newRow("down, row end") << up << down << QRect(611, 0, 29, 360);
    QTest::newRow("down, a little, narrow")
        << QSize(1001, 77) << QSize(999, 75) << QRect(800, 2, 9, 70);
}

// The pass over an area writes the pixels of the whole frame there, and nothing around them.
void TestFrameOps::scaled_pass_into_an_area()
{
    QFETCH(QSize, from);
    QFETCH(QSize, to);
    QFETCH(QRect, area);
    if (!display_kernels_available())
        QSKIP("this processor has no AVX2 and FMA; the view scales with OpenCV");
    const Frame src = random_source(from, true, uint64_t(area.x() * 31 + area.width()));
    // Chooses the filter as the view does, bicubic to enlarge. The area tests need only one filter
    // per direction, as the whole-frame tests cover the other combinations.
    const bool cubic = to.width() > from.width();
    const ScalePlan plan
        = make_scale_plan(from.width(), from.height(), to.width(), to.height(), cubic);
    QVERIFY(scale_plan_fused(plan));
    const AdjustTables t = make_adjust_tables(20, 1.3, 1.4);
    QVERIFY(t.simd);
    for (const KernelLevel level : kernel_levels()) {
        const AtLevel at(level);
        // The whole frame from the same pass is the reference here. Its pixels are held against
        // OpenCV by the tests above, so a difference in this one comes from cutting out the area.
        const Frame whole = display_pass_scaled(src, plan, t);
        // Shows which pixels were written: the pass makes the fourth byte 255, so a 4 there can
        // only be an untouched pixel.
        const cv::Vec4b marker(1, 2, 3, 4);
        Frame got(to.height(), to.width(), CV_8UC4, cv::Scalar(marker));
        // The pointer is the area's own first pixel, not the frame's, and the stride is the whole
        // frame's. The last two numbers are ends, not sizes, and lie one past the area: for (7, 3)
        // with size 6 × 40 the pointer is at row 3, byte 28, and the ends are 13 and 43.
        const DisplayArea into {got.ptr<uint8_t>(area.y()) + 4 * size_t(area.x()),
                                got.step,
                                area.x(),
                                area.y(),
                                area.x() + area.width(),
                                area.y() + area.height()};
        display_pass_scaled_into(src, plan, t, into);
        Frame want(to.height(), to.width(), CV_8UC4, cv::Scalar(marker));
        const cv::Rect r(area.x(), area.y(), area.width(), area.height());
        // Both sides are regions of equal size and type, so copyTo writes into `want` in place and
        // the marker stays around the area.
        whole(r).copyTo(want(r));
        const QByteArray diff = first_difference(got, want);
        QVERIFY2(diff.isEmpty(), QByteArray(level_name(level)).append(diff).constData());
    }
}

// Whole factors, where pixels are repeated in blocks, stand beside other ratios up and down, where
// columns are picked unevenly. The factors may differ across and down, as in 50 × 20 to 100 × 60.
void TestFrameOps::nearest_pass_equals_reference_data()
{
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QSize>("to");
    QTest::addColumn<bool>("view"); // a region of a larger frame, rows not contiguous
    QTest::newRow("twice") << QSize(160, 90) << QSize(320, 180) << false;
    QTest::newRow("three times, odd sizes") << QSize(97, 55) << QSize(291, 165) << false;
    QTest::newRow("four times, 256 × 224") << QSize(256, 224) << QSize(1024, 896) << false;
    QTest::newRow("twice, a region of a frame") << QSize(61, 33) << QSize(122, 66) << true;
    QTest::newRow("twice across, three times down") << QSize(50, 20) << QSize(100, 60) << false;
    QTest::newRow("one pixel, five times") << QSize(1, 1) << QSize(5, 5) << false;
    QTest::newRow("down, 1080p to 720p") << QSize(1920, 1080) << QSize(1280, 720) << false;
    QTest::newRow("down, odd, a region") << QSize(301, 170) << QSize(203, 117) << true;
    QTest::newRow("down by more than 2") << QSize(640, 480) << QSize(227, 170) << false;
    QTest::newRow("up by no whole factor") << QSize(50, 30) << QSize(77, 41) << false;
}

// Pixel for pixel what the definition gives, adjusted as the display pass adjusts (OpenCV's
// lookup and blend), through the tables alone and through each level of kernels; a whole
// factor's replication is also OpenCV's nearest neighbour.
void TestFrameOps::nearest_pass_equals_reference()
{
    QFETCH(QSize, from);
    QFETCH(QSize, to);
    QFETCH(bool, view);
    const Frame src = random_source(from, view, uint64_t(from.width() * 131 + to.width()));
    const Frame sampled = nearest_reference(src, to);
    // Whole factors only. A target smaller than the source leaves a remainder, as 1280 % 1920 =
    // 1280, and so skips this second opinion.
    if (to.width() % from.width() == 0 && to.height() % from.height() == 0) {
        Frame opencv;
        // The exact variant samples at pixel centres, as the definition above does. It checks the
        // hand-written reference itself, before that is used to judge the pass.
        cv::resize(src, opencv, cv::Size(to.width(), to.height()), 0, 0, cv::INTER_NEAREST_EXACT);
        QCOMPARE(cv::norm(opencv, sampled, cv::NORM_INF), 0.0);
    }
    const NearestPlan plan
        = make_nearest_plan(from.width(), from.height(), to.width(), to.height());
    for (const auto &[bright, contrast, sat] :
         {std::tuple {20, 1.3, 1.4}, {0, 1.0, 0.0}, {-60, 0.7, 1.9}, {0, 1.0, 1.0}}) {
        const Frame want = reference_display(sampled, bright, contrast, sat);
        // No skip is needed in this test, as this pass also runs on plain tables. They are checked
        // on any processor, the kernels in addition where there are some.
        const Frame tables
            = display_pass_nearest(src, plan, make_adjust_tables(make_lut(bright, contrast), sat));
        QVERIFY(tables.isContinuous());
        const QByteArray diff = first_difference(tables, want);
        QVERIFY2(diff.isEmpty(), QByteArray("tables: ").append(diff).constData());
        for (const KernelLevel level : kernel_levels()) {
            const AtLevel at(level);
            const Frame got
                = display_pass_nearest(src, plan, make_adjust_tables(bright, contrast, sat));
            const QByteArray diff = first_difference(got, want);
            QVERIFY2(diff.isEmpty(), QByteArray(level_name(level)).append(diff).constData());
        }
    }
}

void TestFrameOps::nearest_pass_into_an_area_data()
{
    // As the bands beside the open panel cut the picture: rows that start inside a block of
    // repeated rows, columns that start inside a block of repeated pixels.
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QSize>("to");
    QTest::addColumn<QRect>("area");
    // A factor of exactly four both ways, so each source pixel becomes a 4 × 4 block.
    const QSize up(1280, 960), small(320, 240);
    QTest::newRow("up, left edge") << small << up << QRect(0, 0, 16, 960);
    // Column 7 is the last copy of source column 1 and row 3 the last copy of source row 0, so the
    // area starts on the final quarter of a block both ways. Its last column, 12, is the first
    // copy of source column 3.
    QTest::newRow("up, inside blocks") << small << up << QRect(7, 3, 6, 41);
    QTest::newRow("up, right part") << small << up << QRect(901, 0, 379, 960);
    QTest::newRow("up, last pixel") << small << up << QRect(1279, 959, 1, 1);
    QTest::newRow("down, middle") << QSize(1920, 1080) << QSize(1280, 720)
                                  << QRect(201, 17, 95, 300);
}

void TestFrameOps::nearest_pass_into_an_area()
{
    QFETCH(QSize, from);
    QFETCH(QSize, to);
    QFETCH(QRect, area);
    const Frame src = random_source(from, true, uint64_t(area.x() * 17 + area.height()));
    const NearestPlan plan
        = make_nearest_plan(from.width(), from.height(), to.width(), to.height());
    // One setting at the best level is enough here: the whole frame and the area use the same
    // tables, and only the cut is being tested.
    const AdjustTables t = make_adjust_tables(20, 1.3, 1.4);
    const Frame whole = display_pass_nearest(src, plan, t);
    const cv::Vec4b marker(1, 2, 3, 4);
    Frame got(to.height(), to.width(), CV_8UC4, cv::Scalar(marker));
    display_pass_nearest_into(src, plan, t,
                              {got.ptr<uint8_t>(area.y()) + 4 * size_t(area.x()), got.step,
                               area.x(), area.y(), area.x() + area.width(),
                               area.y() + area.height()});
    // Starts out as marker pixels, so the comparison covers the outside as well: a write beyond
    // the area shows up as a difference.
    Frame want(to.height(), to.width(), CV_8UC4, cv::Scalar(marker));
    const cv::Rect r(area.x(), area.y(), area.width(), area.height());
    whole(r).copyTo(want(r));
    const QByteArray diff = first_difference(got, want);
    QVERIFY2(diff.isEmpty(), diff.constData());
}

// Factors such as 8, 10 and 16, one that differs by direction (300 / 100 = 3, 250 / 50 = 5), and
// one that is not whole, 1366 / 171 ≈ 7.99, where source pixels are shared between output pixels.
void TestFrameOps::backdrop_thumb_equals_opencv_data()
{
    QTest::addColumn<QSize>("display");
    QTest::addColumn<QSize>("thumb");
    QTest::newRow("1920 × 1080 by 8") << QSize(1920, 1080) << QSize(240, 135);
    QTest::newRow("by 10, high density") << QSize(1600, 900) << QSize(160, 90);
    QTest::newRow("by 16") << QSize(2560, 1440) << QSize(160, 90);
    QTest::newRow("by 3 and 5") << QSize(300, 250) << QSize(100, 50);
    QTest::newRow("by 2, the library's own path") << QSize(320, 180) << QSize(160, 90);
    QTest::newRow("not whole factors") << QSize(1366, 767) << QSize(171, 96);
}

void TestFrameOps::backdrop_thumb_equals_opencv()
{
    QFETCH(QSize, display);
    QFETCH(QSize, thumb);
    Frame bgr(display.height(), display.width(), CV_8UC3);
    cv::RNG(display.width()).fill(bgr, cv::RNG::UNIFORM, 0, 256);
    Frame bgra, want;
    cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
    // INTER_AREA averages the source pixels that each output pixel covers, rounded to bytes. The
    // thumb must hit the same rounding, not just come close.
    cv::resize(bgr, want, cv::Size(thumb.width(), thumb.height()), 0, 0, cv::INTER_AREA);
    // The thumb takes camera-style BGR and finished BGRA alike and gives three channels for both,
    // since `want` has three and the type is compared. The list copies only the frames' headers,
    // not their pixels.
    for (const Frame &in : {bgr, bgra}) {
        const Frame got = backdrop_thumb(in, thumb.width(), thumb.height());
        const QByteArray diff = first_difference(got, want);
        QVERIFY2(diff.isEmpty(), diff.constData());
    }
}

// The backdrop is an eighth of the view, rounded down, but at least 2 pixels each way: 1366 / 8 =
// 170.75 gives 170, while 10 / 8 gives 1 and is raised to 2.
void TestFrameOps::backdrop_geometry_data()
{
    QTest::addColumn<QSize>("view");
    QTest::addColumn<QSize>("backdrop");
    QTest::addColumn<bool>("edge_to_edge");
    QTest::newRow("1280 × 720") << QSize(1280, 720) << QSize(160, 90) << true;
    QTest::newRow("rounds down") << QSize(1366, 767) << QSize(170, 95) << true;
    // A one-pixel thumb on a two-pixel canvas: the second column is a bar.
    QTest::newRow("narrow view keeps two pixels") << QSize(10, 300) << QSize(2, 37) << false;
    QTest::newRow("tiny view") << QSize(3, 3) << QSize(2, 2) << false;
}

void TestFrameOps::backdrop_geometry()
{
    QFETCH(QSize, view);
    QFETCH(QSize, backdrop);
    QFETCH(bool, edge_to_edge);
    const BackdropSize s = backdrop_size(view.width(), view.height());
    QCOMPARE(QSize(s.w, s.h), backdrop);
    // One grey over the whole view: blurring leaves it as it is, so any change in the result is
    // the brightening.
    const Frame display(view.height(), view.width(), CV_8UC3, cv::Scalar::all(100));
    const Frame b = build_backdrop(display, QRectF(0, 0, view.width(), view.height()), view.width(),
                                   view.height());
    QCOMPARE(QSize(b.cols, b.rows), backdrop);
    QVERIFY(b.isContinuous());
    // Where the canvas was raised to the minimum, the thumb does not cover it and the bar beside
    // it gets into the blur. The corners then have no simple value, so only the size is checked.
    if (!edge_to_edge)
        return;
    // Edge to edge, brightened: 1.1·100 + 4.
    QCOMPARE(b.at<cv::Vec3b>(0, 0), cv::Vec3b(114, 114, 114));
    QCOMPARE(b.at<cv::Vec3b>(b.rows - 1, b.cols - 1), cv::Vec3b(114, 114, 114));
}

void TestFrameOps::backdrop_of_a_pillarboxed_picture_keeps_black_bars()
{
    // A 4:3 picture in a 1280 × 720 view: the thumb is 120 × 90 at column 20.
    const Letterbox l = ::letterbox(1280, 720, 1440, 1080);
    // The frame has the size of the placed picture, 960 × 720, not that of the view. The rectangle
    // passed on below says where it lies, in view pixels, and what it leaves free becomes the
    // bars.
    const Frame display(l.dh, l.dw, CV_8UC3, cv::Scalar::all(200));
    const Frame b = build_backdrop(display, QRectF(l.x, l.y, l.dw, l.dh), 1280, 720);
    QCOMPARE(b.cols, 160);
    QCOMPARE(b.rows, 90);
    // The blur reaches 6 pixels: columns 0–13 and 146–159 see only the bars (0 → 4).
    for (int x : {0, 13, 146, 159})
        QCOMPARE(b.at<cv::Vec3b>(45, x), cv::Vec3b(4, 4, 4));
    // Inside the thumb, far from the bars: 1.1·200 + 4 = 224.
    QCOMPARE(b.at<cv::Vec3b>(45, 80), cv::Vec3b(224, 224, 224));
    // Near the edge of the thumb the blur mixes in the bar.
    const int edge = b.at<cv::Vec3b>(45, 20)[0];
    // Column 20 is the thumb's first, so its blur takes in both bar and picture. The result must
    // lie strictly between the two plain values: 4 would mean that the picture is missing there,
    // 224 that the edge is not blurred.
    QVERIFY(edge > 4 && edge < 224);
}

// Runs without an application object, which suffices for frames, rectangles and sizes. A test that
// creates a widget or a pixmap needs QTEST_MAIN instead.
QTEST_APPLESS_MAIN(TestFrameOps)
#include "test_frame_ops.moc"
