#include "capture/yuv_decode.h"
#include "capture/yuv_kernels.h"
#include "yuv_reference.h"

#include <QTest>

#include <array>
#include <random>
#include <vector>

namespace ref = yuv_reference;

namespace {

enum class Format {
    Yuyv,
    Nv12,
    Planar420,
    Planar422,
    Planar444,
};

constexpr std::array<Colorimetry, 6> ALL_COLORIMETRIES = {{
    {YuvMatrix::Bt601, YuvRange::Limited},
    {YuvMatrix::Bt601, YuvRange::Full},
    {YuvMatrix::Bt709, YuvRange::Limited},
    {YuvMatrix::Bt709, YuvRange::Full},
    {YuvMatrix::Bt2020, YuvRange::Limited},
    {YuvMatrix::Bt2020, YuvRange::Full},
}};

ChromaLayout layout_of(Format f)
{
    return f == Format::Planar420 ? ChromaLayout::S420
        : f == Format::Planar422  ? ChromaLayout::S422
                                  : ChromaLayout::S444;
}

// A picture's samples in one of the formats, each row `pad` bytes longer than it needs, so that a
// decode that reads by width instead of stride shows.
struct Samples
{
    Format format;
    int w, h;
    int y_stride = 0, c_stride = 0;
    std::vector<uint8_t> y, cb, cr; // YUYV: all in `y`; NV12: Cb Cr pairs in `cb`

    Samples(Format f, int width, int height, int pad = 7) : format(f), w(width), h(height)
    {
        const int cw = (w + 1) / 2, ch = (h + 1) / 2;
        switch (f) {
        case Format::Yuyv:
            y_stride = 4 * cw + pad;
            y.assign(size_t(y_stride) * h, 0);
            return;
        case Format::Nv12:
            y_stride = w + pad;
            c_stride = 2 * cw + pad;
            y.assign(size_t(y_stride) * h, 0);
            cb.assign(size_t(c_stride) * ch, 0);
            return;
        default:
            break;
        }
        const ChromaLayout l = layout_of(f);
        y_stride = w + pad;
        c_stride = (l == ChromaLayout::S444 ? w : cw) + pad;
        const int rows = l == ChromaLayout::S420 ? ch : h;
        y.assign(size_t(y_stride) * h, 0);
        cb.assign(size_t(c_stride) * rows, 0);
        cr.assign(size_t(c_stride) * rows, 0);
    }

    void randomise(std::mt19937 &rng)
    {
        std::uniform_int_distribution<int> byte(0, 255);
        for (auto *v : {&y, &cb, &cr})
            for (auto &b : *v)
                b = uint8_t(byte(rng));
    }

    Frame decode(Colorimetry c) const
    {
        Frame out;
        switch (format) {
        case Format::Yuyv:
            decode_yuyv(y.data(), y_stride, w, h, c, out);
            break;
        case Format::Nv12:
            decode_nv12(y.data(), y_stride, cb.data(), c_stride, w, h, c, out);
            break;
        default:
            decode_planar(y.data(), y_stride, cb.data(), c_stride, cr.data(), c_stride, w, h,
                          layout_of(format), c, out);
        }
        return out;
    }

    cv::Mat reference(Colorimetry c) const
    {
        switch (format) {
        case Format::Yuyv:
            return ref::yuyv(y.data(), y_stride, w, h, c);
        case Format::Nv12:
            return ref::nv12(y.data(), y_stride, cb.data(), c_stride, w, h, c);
        default:
            return ref::planar(y.data(), y_stride, cb.data(), c_stride, cr.data(), c_stride, w, h,
                               layout_of(format), c);
        }
    }

    // Sets pixel (x, y)'s luma and the chroma of the sample that holds it.
    void set_luma(int x, int row, uint8_t v)
    {
        if (format == Format::Yuyv)
            y[size_t(row) * y_stride + 4 * (x / 2) + 2 * (x % 2)] = v;
        else
            y[size_t(row) * y_stride + x] = v;
    }

    // Chroma sample (i, j) of the format's grid: pair i of row j for YUYV and NV12 (NV12's row j
    // covering lines 2j and 2j + 1).
    void set_chroma(int i, int j, uint8_t b, uint8_t r)
    {
        switch (format) {
        case Format::Yuyv:
            y[size_t(j) * y_stride + 4 * i + 1] = b;
            y[size_t(j) * y_stride + 4 * i + 3] = r;
            return;
        case Format::Nv12:
            cb[size_t(j) * c_stride + 2 * i] = b;
            cb[size_t(j) * c_stride + 2 * i + 1] = r;
            return;
        default:
            cb[size_t(j) * c_stride + i] = b;
            cr[size_t(j) * c_stride + i] = r;
        }
    }

    int chroma_columns() const { return format == Format::Planar444 ? w : (w + 1) / 2; }
    int chroma_rows() const
    {
        return format == Format::Nv12 || format == Format::Planar420 ? (h + 1) / 2 : h;
    }
};

// Runs `f` with the AVX2 rows (where the processor has AVX2) and with the plain ones, leaving
// the kernels on.
template<class F> void with_each_kernel(F f)
{
    for (bool on : {true, false}) {
        if (on && !yuv_kernels_supported())
            continue;
        set_yuv_kernels_enabled(on);
        f(on);
    }
    set_yuv_kernels_enabled(true);
}

const char *name(Colorimetry c)
{
    static const char *names[3][2] = {
        {"BT.601 limited", "BT.601 full"},
        {"BT.709 limited", "BT.709 full"},
        {"BT.2020 limited", "BT.2020 full"},
    };
    return names[int(c.matrix)][int(c.range)];
}

} // namespace

Q_DECLARE_METATYPE(Format)
Q_DECLARE_METATYPE(Colorimetry)

class TestYuvDecode : public QObject
{
    Q_OBJECT

private slots:
    void matches_the_float_reference_data();
    void matches_the_float_reference();
    void vector_rows_match_the_plain_rows_data();
    void vector_rows_match_the_plain_rows();
    void cosited_chroma_between_columns_data();
    void cosited_chroma_between_columns();
    void row_ends_take_their_own_chroma_data();
    void row_ends_take_their_own_chroma();
    void chroma_lines_data();
    void chroma_lines();
    void centred_chroma_columns_data();
    void centred_chroma_columns();
    void colour_bars_data();
    void colour_bars();
    void range_ends_data();
    void range_ends();
    void fills_a_fresh_frame();
};

void TestYuvDecode::matches_the_float_reference_data()
{
    QTest::addColumn<Format>("format");
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("pad");
    const std::pair<Format, const char *> formats[] = {
        {Format::Yuyv, "YUYV"},       {Format::Nv12, "NV12"},       {Format::Planar420, "4:2:0"},
        {Format::Planar422, "4:2:2"}, {Format::Planar444, "4:4:4"},
    };
    // Rows with no padding end where the buffer does (a read past a row's end shows in a
    // sanitizer's build); padded ones tell stride from width.
    const std::array<int, 3> sizes[]
        = {{1, 1, 0}, {3, 5, 7}, {17, 5, 0}, {32, 3, 0}, {34, 2, 7}, {1921, 1081, 0}, {1920, 7, 5}};
    for (const auto &[f, fname] : formats)
        for (const auto &[w, h, pad] : sizes)
            QTest::addRow("%s %d×%d%s", fname, w, h, pad ? ", padded rows" : "")
                << f << w << h << pad;
}

// Every matrix and range on random samples: each level within 1 of the exact decode rounded.
void TestYuvDecode::matches_the_float_reference()
{
    QFETCH(Format, format);
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(int, pad);
    std::mt19937 rng(w * 7919 + h);
    Samples s(format, w, h, pad);
    s.randomise(rng);
    for (const Colorimetry c : ALL_COLORIMETRIES) {
        const cv::Mat expected = s.reference(c);
        with_each_kernel([&](bool vector) {
            const Frame got = s.decode(c);
            QCOMPARE(got.size(), cv::Size(w, h));
            QCOMPARE(got.type(), CV_8UC3);
            const int worst = ref::max_difference(got, expected);
            if (worst > 1)
                QFAIL(qPrintable(QStringLiteral("%1, %2 rows: %3 levels off")
                                     .arg(name(c), vector ? "vector" : "plain")
                                     .arg(worst)));
        });
    }
}

void TestYuvDecode::vector_rows_match_the_plain_rows_data()
{
    QTest::addColumn<Format>("format");
    QTest::newRow("YUYV") << Format::Yuyv;
    QTest::newRow("NV12") << Format::Nv12;
    QTest::newRow("4:2:0") << Format::Planar420;
    QTest::newRow("4:2:2") << Format::Planar422;
    QTest::newRow("4:4:4") << Format::Planar444;
}

// Byte for byte, at every width up to a few steps (each way a row can end against the vector
// step and the last chroma pair).
void TestYuvDecode::vector_rows_match_the_plain_rows()
{
    if (!yuv_kernels_supported())
        QSKIP("no AVX2 on this processor");
    QFETCH(Format, format);
    std::mt19937 rng {unsigned(format)};
    for (int w = 1; w <= 80; ++w) {
        Samples s(format, w, 3, 0);
        s.randomise(rng);
        for (const Colorimetry c : ALL_COLORIMETRIES) {
            Frame vec, plain;
            with_each_kernel([&](bool vector) { (vector ? vec : plain) = s.decode(c); });
            if (ref::max_difference(vec, plain) != 0)
                QFAIL(qPrintable(QStringLiteral("width %1, %2").arg(w).arg(name(c))));
        }
    }
}

void TestYuvDecode::cosited_chroma_between_columns_data()
{
    QTest::addColumn<Format>("format");
    QTest::addColumn<int>("step"); // the first chroma pair of the new colour
    QTest::addColumn<int>("w");
    QTest::newRow("YUYV, pair 3") << Format::Yuyv << 3 << 40;
    // Pair 8 is read by the first vector step as the next pair of its last pixel.
    QTest::newRow("YUYV, pair 8") << Format::Yuyv << 8 << 40;
    QTest::newRow("YUYV, pair 16") << Format::Yuyv << 16 << 64;
    QTest::newRow("NV12, pair 3") << Format::Nv12 << 3 << 40;
    QTest::newRow("NV12, pair 8") << Format::Nv12 << 8 << 40;
    QTest::newRow("NV12, pair 16") << Format::Nv12 << 16 << 64;
}

// Chroma co-sited with the even luma: a step from grey to red at pair k is whole from pixel 2k
// on, and pixel 2k − 1, midway between the two samples, takes their mean.
void TestYuvDecode::cosited_chroma_between_columns()
{
    QFETCH(Format, format);
    QFETCH(int, step);
    QFETCH(int, w);
    const int h = 4;
    Samples s(format, w, h);
    for (int j = 0; j < s.chroma_rows(); ++j)
        for (int i = 0; i < s.chroma_columns(); ++i)
            s.set_chroma(i, j, 128, i < step ? 128 : 240);
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x)
            s.set_luma(x, r, 100);
    const Colorimetry c {YuvMatrix::Bt709, YuvRange::Limited};
    cv::Vec3b grey, half, red;
    ref::put(grey, c, 100, 128, 128);
    ref::put(half, c, 100, 128, 184);
    ref::put(red, c, 100, 128, 240);
    QVERIFY(grey != half && half != red);
    with_each_kernel([&](bool) {
        const Frame f = s.decode(c);
        for (int r = 0; r < h; ++r)
            for (int x = 0; x < w; ++x) {
                const cv::Vec3b want = x < 2 * step - 1 ? grey : x == 2 * step - 1 ? half : red;
                const cv::Vec3b got = f.at<cv::Vec3b>(r, x);
                if (cv::norm(got, want, cv::NORM_INF) > 1)
                    QFAIL(qPrintable(QStringLiteral("pixel %1 of row %2").arg(x).arg(r)));
            }
    });
}

void TestYuvDecode::row_ends_take_their_own_chroma_data()
{
    QTest::addColumn<Format>("format");
    QTest::addColumn<int>("w");
    for (int w : {2, 5, 16, 31, 32, 33, 1920, 1921}) {
        QTest::addRow("YUYV %d", w) << Format::Yuyv << w;
        QTest::addRow("NV12 %d", w) << Format::Nv12 << w;
    }
}

// The last pair of a row has no next one: its odd pixel (at an even width) takes its own
// chroma, and at an odd width the last pixel is an even one on that pair. The padding luma of
// an odd YUYV row is never shown.
void TestYuvDecode::row_ends_take_their_own_chroma()
{
    QFETCH(Format, format);
    QFETCH(int, w);
    Samples s(format, w, 2);
    const int pairs = (w + 1) / 2;
    for (int j = 0; j < s.chroma_rows(); ++j)
        for (int i = 0; i < pairs; ++i)
            s.set_chroma(i, j, i + 1 < pairs ? 128 : 16, i + 1 < pairs ? 128 : 240);
    for (int r = 0; r < 2; ++r) {
        for (int x = 0; x < w; ++x)
            s.set_luma(x, r, 120);
        if (format == Format::Yuyv && w % 2)
            s.set_luma(w, r, 255); // the padding
    }
    const Colorimetry c {YuvMatrix::Bt601, YuvRange::Limited};
    cv::Vec3b last;
    ref::put(last, c, 120, 16, 240);
    with_each_kernel([&](bool) {
        const Frame f = s.decode(c);
        QCOMPARE(f.cols, w);
        for (int r = 0; r < 2; ++r) {
            QVERIFY(cv::norm(f.at<cv::Vec3b>(r, w - 1), last, cv::NORM_INF) <= 1);
            if (w % 2 == 0)
                QVERIFY(cv::norm(f.at<cv::Vec3b>(r, w - 2), last, cv::NORM_INF) <= 1);
        }
    });
}

void TestYuvDecode::chroma_lines_data()
{
    QTest::addColumn<Format>("format");
    QTest::addColumn<int>("h");
    QTest::newRow("NV12, 9 lines") << Format::Nv12 << 9;
    QTest::newRow("NV12, 10 lines") << Format::Nv12 << 10;
    QTest::newRow("4:2:0, 9 lines") << Format::Planar420 << 9;
    QTest::newRow("4:2:2, 9 lines") << Format::Planar422 << 9;
}

// Vertically: 4:2:0's chroma row j lies between lines 2j and 2j + 1 and is theirs alone (the
// last one covering a single line at an odd height); 4:2:2 has a chroma row per line.
void TestYuvDecode::chroma_lines()
{
    QFETCH(Format, format);
    QFETCH(int, h);
    const int w = 40;
    Samples s(format, w, h);
    // Each chroma row its own colour.
    for (int j = 0; j < s.chroma_rows(); ++j)
        for (int i = 0; i < s.chroma_columns(); ++i)
            s.set_chroma(i, j, uint8_t(60 + 20 * j), uint8_t(200 - 15 * j));
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x)
            s.set_luma(x, r, 110);
    const bool halved = format != Format::Planar422;
    const Colorimetry c {YuvMatrix::Bt709, YuvRange::Full};
    with_each_kernel([&](bool) {
        const Frame f = s.decode(c);
        for (int r = 0; r < h; ++r) {
            const int j = halved ? r / 2 : r;
            cv::Vec3b want;
            ref::put(want, c, 110, 60 + 20 * j, 200 - 15 * j);
            for (int x = 0; x < w; ++x)
                if (cv::norm(f.at<cv::Vec3b>(r, x), want, cv::NORM_INF) > 1)
                    QFAIL(qPrintable(QStringLiteral("pixel %1 of line %2").arg(x).arg(r)));
        }
    });
}

void TestYuvDecode::centred_chroma_columns_data()
{
    QTest::addColumn<Format>("format");
    QTest::addColumn<int>("step");
    QTest::newRow("4:2:2, sample 3") << Format::Planar422 << 3;
    QTest::newRow("4:2:2, sample 8") << Format::Planar422 << 8;
    QTest::newRow("4:2:0, sample 8") << Format::Planar420 << 8;
    QTest::newRow("4:4:4, sample 17") << Format::Planar444 << 17;
}

// A JPEG's chroma is centred on the pixels it covers, so a step at sample k is whole from the
// first of them on and leaves the pixel before untouched: no mean of two samples anywhere.
void TestYuvDecode::centred_chroma_columns()
{
    QFETCH(Format, format);
    QFETCH(int, step);
    const int w = 48, h = 3;
    Samples s(format, w, h);
    for (int j = 0; j < s.chroma_rows(); ++j)
        for (int i = 0; i < s.chroma_columns(); ++i)
            s.set_chroma(i, j, i < step ? 128 : 30, i < step ? 128 : 230);
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x)
            s.set_luma(x, r, 90);
    const int first = format == Format::Planar444 ? step : 2 * step;
    const Colorimetry c {YuvMatrix::Bt601, YuvRange::Full};
    cv::Vec3b grey, other;
    ref::put(grey, c, 90, 128, 128);
    ref::put(other, c, 90, 30, 230);
    with_each_kernel([&](bool) {
        const Frame f = s.decode(c);
        for (int r = 0; r < h; ++r)
            for (int x = 0; x < w; ++x)
                if (cv::norm(f.at<cv::Vec3b>(r, x), x < first ? grey : other, cv::NORM_INF) > 1)
                    QFAIL(qPrintable(QStringLiteral("pixel %1 of line %2").arg(x).arg(r)));
    });
}

void TestYuvDecode::colour_bars_data()
{
    QTest::addColumn<Format>("format");
    QTest::addColumn<Colorimetry>("c");
    const Colorimetry cs[] = {{YuvMatrix::Bt709, YuvRange::Limited},
                              {YuvMatrix::Bt601, YuvRange::Limited},
                              {YuvMatrix::Bt601, YuvRange::Full}};
    for (const Colorimetry c : cs) {
        QTest::addRow("YUYV, %s", name(c)) << Format::Yuyv << c;
        QTest::addRow("NV12, %s", name(c)) << Format::Nv12 << c;
    }
}

// The eight 75 % bars of a test generator at 1280 × 720, encoded as a card does (each sample the
// rounded value of the exact one, the chroma of each pair its left pixel's): every pixel of
// every bar within 2 levels of the bar's colour, except the one before each edge, which takes
// the mean of both bars' chroma.
void TestYuvDecode::colour_bars()
{
    QFETCH(Format, format);
    QFETCH(Colorimetry, c);
    const int w = 1280, h = 720, bar = w / 8;
    const cv::Vec3b bars[8] = {{191, 191, 191}, {0, 191, 191}, {191, 191, 0}, {0, 191, 0},
                               {191, 0, 191},   {0, 0, 191},   {191, 0, 0},   {0, 0, 0}};
    Samples s(format, w, h);
    for (int x = 0; x < w; ++x) {
        const cv::Vec3b &b = bars[x / bar];
        const ref::Triple yuv = ref::encode(c, b[2], b[1], b[0]);
        for (int r = 0; r < h; ++r) {
            s.set_luma(x, r, ref::to_byte(yuv.a));
            if (x % 2 == 0 && r < s.chroma_rows())
                s.set_chroma(x / 2, r, ref::to_byte(yuv.b), ref::to_byte(yuv.c));
        }
    }
    with_each_kernel([&](bool) {
        const Frame f = s.decode(c);
        for (int r = 0; r < h; ++r)
            for (int x = 0; x < w; ++x) {
                if (x % bar == bar - 1 && x + 1 < w)
                    continue;
                const double off = cv::norm(f.at<cv::Vec3b>(r, x), bars[x / bar], cv::NORM_INF);
                if (off > 2)
                    QFAIL(qPrintable(QStringLiteral("bar %1, pixel %2: %3 levels off")
                                         .arg(x / bar)
                                         .arg(x)
                                         .arg(off)));
            }
    });
}

void TestYuvDecode::range_ends_data()
{
    QTest::addColumn<Colorimetry>("c");
    QTest::addColumn<int>("black");
    QTest::addColumn<int>("white");
    QTest::addColumn<int>("below");
    QTest::addColumn<int>("above");
    for (YuvMatrix m : {YuvMatrix::Bt601, YuvMatrix::Bt709, YuvMatrix::Bt2020}) {
        QTest::addRow("%s", name({m, YuvRange::Limited}))
            << Colorimetry {m, YuvRange::Limited} << 16 << 235 << 4 << 250;
        QTest::addRow("%s", name({m, YuvRange::Full}))
            << Colorimetry {m, YuvRange::Full} << 0 << 255 << 0 << 255;
    }
}

// The range's black and white are 0 and 255 exactly, and the studio range's foot- and headroom
// clamp there rather than wrapping.
void TestYuvDecode::range_ends()
{
    QFETCH(Colorimetry, c);
    QFETCH(int, black);
    QFETCH(int, white);
    QFETCH(int, below);
    QFETCH(int, above);
    Samples s(Format::Planar444, 20, 1);
    const int lumas[4] = {black, white, below, above};
    for (int x = 0; x < 20; ++x) {
        s.set_luma(x, 0, uint8_t(lumas[x / 5]));
        s.set_chroma(x, 0, 128, 128);
    }
    with_each_kernel([&](bool) {
        const Frame f = s.decode(c);
        for (int x = 0; x < 20; ++x) {
            const uint8_t want = x / 5 % 2 ? 255 : 0;
            QCOMPARE(f.at<cv::Vec3b>(0, x), cv::Vec3b(want, want, want));
        }
    });
}

// A decode never writes the frame it replaces, which others may hold.
void TestYuvDecode::fills_a_fresh_frame()
{
    Samples s(Format::Yuyv, 64, 4);
    std::mt19937 rng(5);
    s.randomise(rng);
    Frame out(4, 64, CV_8UC3, cv::Scalar(1, 2, 3));
    const Frame held = out;
    decode_yuyv(s.y.data(), s.y_stride, 64, 4, {}, out);
    QVERIFY(out.data != held.data);
    QCOMPARE(ref::max_difference(held, cv::Mat(4, 64, CV_8UC3, cv::Scalar(1, 2, 3))), 0);
    QVERIFY(ref::max_difference(out, s.reference({})) <= 1);
}

QTEST_APPLESS_MAIN(TestYuvDecode)
#include "test_yuv_decode.moc"
