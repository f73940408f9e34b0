// The colorimetry a card's pictures are decoded with: what its V4L2 driver reports, the HD rule
// where it reports the defaults, the raw-YUV-labelled-JPEG exception, and the user's choices.
#include "capture/v4l2_colorimetry.h"

#include <QTest>

#include <linux/videodev2.h>

// A table-driven check of colorimetry_for(), which turns a driver's three colour fields, the
// picture height, the sample kind and two user labels into a matrix and a range. Each row of the
// data function holds those inputs followed by the two expected results, and the test function
// fetches one row, makes one call and compares. No device is opened: the V4L2 constants are fed in
// as plain numbers. The rows are chosen so that the expected answer differs from what a
// lower-priority rule would give wherever precedence is being shown. QTest carries the enum cells
// as metatypes, hence the declarations ahead of their use as columns.
Q_DECLARE_METATYPE(SampleKind)
Q_DECLARE_METATYPE(YuvMatrix)
Q_DECLARE_METATYPE(YuvRange)

class TestV4l2Colorimetry : public QObject
{
    Q_OBJECT

private slots:
    // QTest pairs the two slots by the _data suffix: this one runs first, then the other once for
    // each row it added. Renaming one means renaming both.
    void the_driver_reports_and_the_user_overrides_data();
    void the_driver_reports_and_the_user_overrides();
};

void TestV4l2Colorimetry::the_driver_reports_and_the_user_overrides_data()
{
    // Cells are streamed in the order of these columns and must have exactly their types, which is
    // why the V4L2 enumerators are cast to uint in the rows.
    QTest::addColumn<uint>("colorspace");
    QTest::addColumn<uint>("ycbcr_enc");
    QTest::addColumn<uint>("quantization");
    QTest::addColumn<int>("height");
    QTest::addColumn<SampleKind>("kind");
    // The labels are text as the user picks them; a plain literal streamed into a row becomes a
    // QString, read as UTF-8.
    QTest::addColumn<QString>("matrix_choice");
    QTest::addColumn<QString>("range_choice");
    QTest::addColumn<YuvMatrix>("matrix");
    QTest::addColumn<YuvRange>("range");

    const auto Yuv = SampleKind::Yuv, Jpeg = SampleKind::Jpeg;
    const auto B601 = YuvMatrix::Bt601, B709 = YuvMatrix::Bt709, B2020 = YuvMatrix::Bt2020;
    const auto Lim = YuvRange::Limited, Full = YuvRange::Full;
    const QString A = QStringLiteral("Auto");

    // Everything left to the driver's defaults: the size decides the matrix, 720 lines up HD.
    QTest::newRow("defaults, 1080p") << 0u << 0u << 0u << 1080 << Yuv << A << A << B709 << Lim;
    QTest::newRow("defaults, 720p") << 0u << 0u << 0u << 720 << Yuv << A << A << B709 << Lim;
    QTest::newRow("defaults, 576 lines") << 0u << 0u << 0u << 576 << Yuv << A << A << B601 << Lim;
    // One line under the threshold: 719 gives BT.601 where 720 gives BT.709.
    QTest::newRow("defaults, 719 lines") << 0u << 0u << 0u << 719 << Yuv << A << A << B601 << Lim;
    // USB cards say sRGB whatever they send: no more than the default.
    QTest::newRow("sRGB, 1080p") << uint(V4L2_COLORSPACE_SRGB) << 0u << 0u << 1080 << Yuv << A << A
                                 << B709 << Lim;
    QTest::newRow("sRGB, 480 lines")
        << uint(V4L2_COLORSPACE_SRGB) << 0u << 0u << 480 << Yuv << A << A << B601 << Lim;
    // A named matrix wins over the size, either way.
    QTest::newRow("601 named at 1080p") << uint(V4L2_COLORSPACE_SRGB) << uint(V4L2_YCBCR_ENC_601)
                                        << 0u << 1080 << Yuv << A << A << B601 << Lim;
    // By size alone 480 lines would give BT.601, so BT.709 here can only come from the named
    // encoding.
    QTest::newRow("709 named at 480 lines")
        << 0u << uint(V4L2_YCBCR_ENC_709) << 0u << 480 << Yuv << A << A << B709 << Lim;
    QTest::newRow("xvYCC 709") << 0u << uint(V4L2_YCBCR_ENC_XV709) << 0u << 480 << Yuv << A << A
                               << B709 << Lim;
    QTest::newRow("xvYCC 601") << 0u << uint(V4L2_YCBCR_ENC_XV601) << 0u << 1080 << Yuv << A << A
                               << B601 << Lim;
    QTest::newRow("BT.2020 named")
        << 0u << uint(V4L2_YCBCR_ENC_BT2020) << 0u << 2160 << Yuv << A << A << B2020 << Lim;
    // There is no 240M matrix among the expected values: BT.709 stands in for it, and the 480
    // lines rule out the size as its source.
    QTest::newRow("SMPTE 240M named")
        << 0u << uint(V4L2_YCBCR_ENC_SMPTE240M) << 0u << 480 << Yuv << A << A << B709 << Lim;
    // Broadcast colorspaces imply their matrix.
    QTest::newRow("SMPTE 170M at 1080p")
        << uint(V4L2_COLORSPACE_SMPTE170M) << 0u << 0u << 1080 << Yuv << A << A << B601 << Lim;
    QTest::newRow("Rec. 709 at 480 lines")
        << uint(V4L2_COLORSPACE_REC709) << 0u << 0u << 480 << Yuv << A << A << B709 << Lim;
    QTest::newRow("PAL at 1080p") << uint(V4L2_COLORSPACE_470_SYSTEM_BG) << 0u << 0u << 1080 << Yuv
                                  << A << A << B601 << Lim;
    QTest::newRow("BT.2020 colorspace")
        << uint(V4L2_COLORSPACE_BT2020) << 0u << 0u << 2160 << Yuv << A << A << B2020 << Lim;
    // A named range wins.
    QTest::newRow("full named") << uint(V4L2_COLORSPACE_REC709) << 0u
                                << uint(V4L2_QUANTIZATION_FULL_RANGE) << 1080 << Yuv << A << A
                                << B709 << Full;
    // The named range replaces only the full range that the JPEG label implies; the label still
    // gives BT.601, despite the 1080 lines.
    QTest::newRow("limited named on JPEG")
        << uint(V4L2_COLORSPACE_JPEG) << 0u << uint(V4L2_QUANTIZATION_LIM_RANGE) << 1080 << Yuv << A
        << A << B601 << Lim;
    // Raw YUV labelled JPEG is full-range BT.601, as V4L2 defines it...
    QTest::newRow("raw YUV labelled JPEG")
        << uint(V4L2_COLORSPACE_JPEG) << 0u << 0u << 1080 << Yuv << A << A << B601 << Full;
    // ...but a USB card's Motion-JPEG is studio-range video, HD or not by its size.
    QTest::newRow("MJPG labelled JPEG, 1080p")
        << uint(V4L2_COLORSPACE_JPEG) << 0u << 0u << 1080 << Jpeg << A << A << B709 << Lim;
    QTest::newRow("MJPG labelled JPEG, 480 lines")
        << uint(V4L2_COLORSPACE_JPEG) << 0u << 0u << 480 << Jpeg << A << A << B601 << Lim;
    QTest::newRow("MJPG, defaults") << 0u << 0u << 0u << 1080 << Jpeg << A << A << B709 << Lim;
    // For Motion-JPEG the label is passed over and 1080 lines give BT.709, yet a range the driver
    // names still counts.
    QTest::newRow("MJPG, full named")
        << uint(V4L2_COLORSPACE_JPEG) << 0u << uint(V4L2_QUANTIZATION_FULL_RANGE) << 1080 << Jpeg
        << A << A << B709 << Full;
    // The user's choices win over everything, each on its own.
    QTest::newRow("BT.601 chosen at 1080p")
        << 0u << uint(V4L2_YCBCR_ENC_709) << 0u << 1080 << Yuv << "BT.601" << A << B601 << Lim;
    QTest::newRow("BT.709 chosen at 480 lines")
        << 0u << 0u << 0u << 480 << Yuv << "BT.709" << A << B709 << Lim;
    QTest::newRow("BT.709 chosen over BT.2020")
        << 0u << uint(V4L2_YCBCR_ENC_BT2020) << 0u << 2160 << Yuv << "BT.709" << A << B709 << Lim;
    QTest::newRow("full chosen") << 0u << 0u << uint(V4L2_QUANTIZATION_LIM_RANGE) << 1080 << Jpeg
                                 << A << "Complète" << B709 << Full;
    // On Auto this input gives BT.601 full, so the choice changes the range and leaves the label's
    // matrix alone.
    QTest::newRow("limited chosen on raw JPEG")
        << uint(V4L2_COLORSPACE_JPEG) << 0u << 0u << 1080 << Yuv << A << "Limitée" << B601 << Lim;
    QTest::newRow("both chosen") << uint(V4L2_COLORSPACE_REC709) << 0u << 0u << 1080 << Yuv
                                 << "BT.601"
                                 << "Complète" << B601 << Full;
    // An unknown label is "Auto".
    QTest::newRow("unknown labels") << 0u << 0u << 0u << 1080 << Yuv << "BT.2020"
                                    << "Large" << B709 << Lim;
}

void TestV4l2Colorimetry::the_driver_reports_and_the_user_overrides()
{
    QFETCH(uint, colorspace);
    QFETCH(uint, ycbcr_enc);
    QFETCH(uint, quantization);
    QFETCH(int, height);
    QFETCH(SampleKind, kind);
    QFETCH(QString, matrix_choice);
    QFETCH(QString, range_choice);
    QFETCH(YuvMatrix, matrix);
    QFETCH(YuvRange, range);
    // The braces take colorspace, encoding, quantization in that order; all three are uint, so the
    // compiler would not notice two swapped.
    const Colorimetry c = colorimetry_for({colorspace, ycbcr_enc, quantization}, height, kind,
                                          matrix_choice.toStdString(), range_choice.toStdString());
    // QCOMPARE returns on failure, so a row with a wrong matrix does not report its range.
    QCOMPARE(c.matrix, matrix);
    QCOMPARE(c.range, range);
}

QTEST_APPLESS_MAIN(TestV4l2Colorimetry)
#include "test_v4l2_colorimetry.moc"
