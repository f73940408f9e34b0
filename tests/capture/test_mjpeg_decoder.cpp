#include "capture/mjpeg_decoder.h"
#include "yuv_reference.h"

#include <QTest>

#include <turbojpeg.h>

#include <random>
#include <vector>

namespace ref = yuv_reference;

namespace {

constexpr int TILE = 16;

// A picture of flat 16 × 16 tiles: the range's ends, the 75 % bars and random colours. Flat
// blocks make a JPEG at quality 100 all but exact, so what the decode gets wrong shows.
cv::Mat tiles(int w, int h, bool grey, unsigned seed)
{
    const cv::Vec3b fixed[] = {{0, 0, 0},     {255, 255, 255}, {191, 191, 191}, {0, 191, 191},
                               {191, 191, 0}, {0, 191, 0},     {191, 0, 191},   {0, 0, 191},
                               {191, 0, 0},   {16, 16, 16},    {235, 235, 235}};
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    cv::Mat out(h, w, CV_8UC3);
    int n = 0;
    for (int ty = 0; ty < h; ty += TILE)
        for (int tx = 0; tx < w; tx += TILE, ++n) {
            cv::Vec3b c = n < int(std::size(fixed))
                ? fixed[n]
                : cv::Vec3b(uchar(byte(rng)), uchar(byte(rng)), uchar(byte(rng)));
            if (grey)
                c = cv::Vec3b(c[1], c[1], c[1]);
            out(cv::Rect(tx, ty, std::min(TILE, w - tx), std::min(TILE, h - ty))).setTo(c);
        }
    return out;
}

// The picture's planes by the exact encode, rounded as a card's are, then compressed by
// TurboJPEG as they are: the JPEG holds samples in the range and matrix given.
std::vector<uint8_t> compress(const cv::Mat &bgr, Colorimetry c, int subsamp, int quality = 100)
{
    const int w = bgr.cols, h = bgr.rows;
    const int planes = subsamp == TJSAMP_GRAY ? 1 : 3;
    std::vector<uint8_t> p[3];
    int strides[3] = {};
    for (int i = 0; i < planes; ++i) {
        const int pw = tjPlaneWidth(i, w, subsamp), ph = tjPlaneHeight(i, h, subsamp);
        strides[i] = pw;
        p[i].resize(size_t(pw) * ph);
        // Tiles are flat over every chroma sample's pixels: the sample is its first pixel's.
        const int sx = pw < w ? 2 : 1, sy = ph < h ? 2 : 1;
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw; ++x) {
                const cv::Vec3b px
                    = bgr.at<cv::Vec3b>(std::min(y * sy, h - 1), std::min(x * sx, w - 1));
                const ref::Triple t = ref::encode(c, px[2], px[1], px[0]);
                p[i][size_t(y) * pw + x] = ref::to_byte(i == 0 ? t.a : i == 1 ? t.b : t.c);
            }
    }
    tjhandle tj = tjInitCompress();
    const unsigned char *src[3]
        = {p[0].data(), planes > 1 ? p[1].data() : nullptr, planes > 1 ? p[2].data() : nullptr};
    unsigned char *jpeg = nullptr;
    unsigned long size = 0;
    const int rc
        = tjCompressFromYUVPlanes(tj, src, w, strides, h, subsamp, &jpeg, &size, quality, 0);
    std::vector<uint8_t> out;
    if (rc == 0)
        out.assign(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(tj);
    return out;
}

const char *name(int subsamp)
{
    switch (subsamp) {
    case TJSAMP_422:
        return "4:2:2";
    case TJSAMP_420:
        return "4:2:0";
    case TJSAMP_444:
        return "4:4:4";
    default:
        return "grey";
    }
}

} // namespace

Q_DECLARE_METATYPE(Colorimetry)

class TestMjpegDecoder : public QObject
{
    Q_OBJECT

private slots:
    void decodes_with_the_given_colorimetry_data();
    void decodes_with_the_given_colorimetry();
    void rejects_damaged_pictures_data();
    void rejects_damaged_pictures();
    void accepts_what_cards_leave_around_a_whole_picture_data();
    void accepts_what_cards_leave_around_a_whole_picture();
    void follows_changes_of_size_and_subsampling();
};

void TestMjpegDecoder::decodes_with_the_given_colorimetry_data()
{
    QTest::addColumn<int>("subsamp");
    QTest::addColumn<Colorimetry>("c");
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    const std::pair<Colorimetry, const char *> cs[] = {
        {{YuvMatrix::Bt601, YuvRange::Full}, "BT.601 full"},
        {{YuvMatrix::Bt601, YuvRange::Limited}, "BT.601 limited"},
        {{YuvMatrix::Bt709, YuvRange::Limited}, "BT.709 limited"},
        {{YuvMatrix::Bt709, YuvRange::Full}, "BT.709 full"},
    };
    for (int s : {TJSAMP_422, TJSAMP_420, TJSAMP_444, TJSAMP_GRAY})
        for (const auto &[c, cname] : cs) {
            QTest::addRow("%s, %s, 96×64", name(s), cname) << s << c << 96 << 64;
            QTest::addRow("%s, %s, 75×37", name(s), cname) << s << c << 75 << 37;
        }
}

// A card's JPEG of known colours, in either range and any matrix, comes back as those colours:
// black as 0 and white as 255 in the studio range too.
void TestMjpegDecoder::decodes_with_the_given_colorimetry()
{
    QFETCH(int, subsamp);
    QFETCH(Colorimetry, c);
    QFETCH(int, w);
    QFETCH(int, h);
    const cv::Mat want = tiles(w, h, subsamp == TJSAMP_GRAY, unsigned(w * h + subsamp));
    const std::vector<uint8_t> jpeg = compress(want, c, subsamp);
    QVERIFY(!jpeg.empty());
    MjpegDecoder dec;
    CardFrame planes;
    QVERIFY(dec.decode(jpeg.data(), jpeg.size(), c, planes));
    // The picture's own planes, carrying the colorimetry they are to be decoded with.
    const PixelFormat format = subsamp == TJSAMP_420 ? PixelFormat::Yuv420
        : subsamp == TJSAMP_422                      ? PixelFormat::Yuv422
                                                     : PixelFormat::Yuv444;
    QCOMPARE(int(planes.format), int(format));
    QVERIFY(planes.colours == c);
    const Frame got = decode_frame(planes);
    QCOMPARE(got.size(), want.size());
    QCOMPARE(got.type(), CV_8UC3);
    QVERIFY2(ref::max_difference(got, want) <= 2,
             qPrintable(QStringLiteral("%1 levels off").arg(ref::max_difference(got, want))));
}

void TestMjpegDecoder::rejects_damaged_pictures_data()
{
    QTest::addColumn<QByteArray>("data");
    const cv::Mat pic = tiles(320, 240, false, 3);
    const std::vector<uint8_t> j = compress(pic, {}, TJSAMP_422, 90);
    const QByteArray good(reinterpret_cast<const char *>(j.data()), qsizetype(j.size()));
    const qsizetype scan = good.indexOf("\xff\xda"), mid_scan = (scan + good.size()) / 2;
    QVERIFY(scan > 0 && good.size() - scan > 1000);
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("garbage") << QByteArray(4000, '\x5a');
    QByteArray no_start = good;
    no_start[1] = '\x00';
    QTest::newRow("no start marker") << no_start;
    // Cut inside a Huffman table: TurboJPEG's handle refuses every picture after this one.
    QTest::newRow("cut in the headers") << good.left(good.indexOf("\xff\xc4") + 40);
    QTest::newRow("headers alone") << good.left(scan);
    QTest::newRow("cut in the scan") << good.left(mid_scan);
    QTest::newRow("end marker missing") << good.left(good.size() - 2);
    QTest::newRow("last bytes lost") << good.left(good.size() - 12);
    QByteArray marker_in_scan = good;
    // A restart marker where the picture has none: the scan breaks off there.
    marker_in_scan[mid_scan] = '\xff';
    marker_in_scan[mid_scan + 1] = '\xd3';
    QTest::newRow("marker in the scan") << marker_in_scan;
}

// Data that is not one whole picture is refused, and the decoder decodes the next good one.
void TestMjpegDecoder::rejects_damaged_pictures()
{
    QFETCH(QByteArray, data);
    MjpegDecoder dec;
    CardFrame out;
    QVERIFY(!dec.decode(reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()),
                        {}, out));
    QVERIFY(out.empty());
    const cv::Mat pic = tiles(96, 64, false, 3);
    const std::vector<uint8_t> j = compress(pic, {}, TJSAMP_422);
    QVERIFY(dec.decode(j.data(), j.size(), {}, out));
    QVERIFY(ref::max_difference(decode_frame(out), pic) <= 2);
}

void TestMjpegDecoder::accepts_what_cards_leave_around_a_whole_picture_data()
{
    QTest::addColumn<QByteArray>("data");
    const cv::Mat pic = tiles(96, 64, false, 4);
    const std::vector<uint8_t> j = compress(pic, {}, TJSAMP_422);
    const QByteArray good(reinterpret_cast<const char *>(j.data()), qsizetype(j.size()));
    QTest::newRow("as it is") << good;
    // The driver's buffer is larger than the picture.
    QTest::newRow("zeros after the end") << good + QByteArray(3000, '\0');
    QByteArray stray = good;
    // Bytes the scan's decoder never reaches: libjpeg warns of them, and the picture is whole.
    stray.insert(stray.size() - 2, QByteArray(40, '\x12'));
    QTest::newRow("stray bytes before the end marker") << stray;
}

void TestMjpegDecoder::accepts_what_cards_leave_around_a_whole_picture()
{
    QFETCH(QByteArray, data);
    MjpegDecoder dec;
    CardFrame out;
    QVERIFY(dec.decode(reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()), {},
                       out));
    QVERIFY(ref::max_difference(decode_frame(out), tiles(96, 64, false, 4)) <= 2);
}

// A card that changes mode gets planes of the new size and subsampling; every frame is a fresh
// one, untouched by the pictures decoded after it.
void TestMjpegDecoder::follows_changes_of_size_and_subsampling()
{
    const Colorimetry c {YuvMatrix::Bt709, YuvRange::Limited};
    const cv::Mat a = tiles(96, 64, false, 5), b = tiles(161, 91, false, 6);
    const std::vector<uint8_t> ja = compress(a, c, TJSAMP_422), jb = compress(b, c, TJSAMP_420),
                               jg = compress(b, c, TJSAMP_GRAY);
    MjpegDecoder dec;
    CardFrame out;
    std::vector<CardFrame> held;
    const std::pair<const std::vector<uint8_t> *, const cv::Mat *> seq[]
        = {{&ja, &a}, {&ja, &a}, {&jb, &b}, {&ja, &a}, {&jb, &b}};
    for (const auto &[jpeg, want] : seq) {
        QVERIFY(dec.decode(jpeg->data(), jpeg->size(), c, out));
        QVERIFY(ref::max_difference(decode_frame(out), *want) <= 2);
        for (const CardFrame &f : held)
            QVERIFY(f.storage.data != out.storage.data);
        held.push_back(out);
    }
    QVERIFY(dec.decode(jg.data(), jg.size(), c, out));
    QCOMPARE(out.size(), b.size());
    // The first frames handed on are untouched by all that followed.
    QVERIFY(ref::max_difference(decode_frame(held[0]), a) <= 2);
    QVERIFY(ref::max_difference(decode_frame(held[2]), b) <= 2);
}

QTEST_APPLESS_MAIN(TestMjpegDecoder)
#include "test_mjpeg_decoder.moc"
