// The full-view pages' background: the blurred backdrop enlarged smooth under the veil, made
// once per backdrop version, size and pixel ratio.
#include "ui/veiled_backdrop.h"
#include "video/video_view.h"

#include <QPainter>
#include <QtTest>

#include <opencv2/core.hpp>

#include <cmath>

namespace {

QColor veiled(QColor under)
{
    const double a = PAGE_VEIL.alphaF();
    const auto ch = [a](int u, int v) { return int(std::lround(u * (1 - a) + v * a)); };
    return QColor(ch(under.red(), PAGE_VEIL.red()), ch(under.green(), PAGE_VEIL.green()),
                  ch(under.blue(), PAGE_VEIL.blue()));
}

QImage painted(VeiledBackdrop &b, QSize size, double dpr = 1.0)
{
    QImage out(size * dpr, QImage::Format_RGB32);
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::magenta);
    QPainter p(&out);
    b.paint(p, size, dpr);
    return out;
}

} // namespace

class TestVeiledBackdrop : public QObject
{
    Q_OBJECT

private slots:
    void plain_colours_under_the_veil_data();
    void plain_colours_under_the_veil();
    void enlarged_smooth_without_blocks_data();
    void enlarged_smooth_without_blocks();
    void made_once_per_version_and_size();
};

void TestVeiledBackdrop::plain_colours_under_the_veil_data()
{
    QTest::addColumn<bool>("image");
    QTest::addColumn<double>("dpr");
    QTest::newRow("backdrop") << true << 1.0;
    QTest::newRow("backdrop, ratio 1.5") << true << 1.5;
    QTest::newRow("none: black") << false << 1.0;
}

void TestVeiledBackdrop::plain_colours_under_the_veil()
{
    QFETCH(bool, image);
    QFETCH(double, dpr);
    QImage small(40, 25, QImage::Format_RGB32);
    small.fill(QColor(200, 120, 40));
    VeiledBackdrop b(
        [&]() -> std::optional<QImage> {
            if (image)
                return small;
            return std::nullopt;
        },
        nullptr);
    const QImage out = painted(b, QSize(320, 200), dpr);
    const QColor want = veiled(image ? QColor(200, 120, 40) : QColor(Qt::black));
    // Every pixel, corners included: nothing of what lay beneath shows.
    for (const QPoint at : {QPoint(0, 0), QPoint(out.width() - 1, out.height() - 1),
                            QPoint(out.width() / 2, out.height() / 3)}) {
        const QColor got = out.pixelColor(at);
        QVERIFY2(std::abs(got.red() - want.red()) <= 1 && std::abs(got.green() - want.green()) <= 1
                     && std::abs(got.blue() - want.blue()) <= 1,
                 qPrintable(got.name() + QStringLiteral(" expected ") + want.name()));
    }
}

void TestVeiledBackdrop::enlarged_smooth_without_blocks_data()
{
    QTest::addColumn<double>("dpr");
    QTest::newRow("ratio 1") << 1.0;
    QTest::newRow("ratio 1.5") << 1.5;
}

void TestVeiledBackdrop::enlarged_smooth_without_blocks()
{
    QFETCH(double, dpr);
    // An eighth-size backdrop whose columns alternate black and white: enlarged without
    // smoothing it shows bands 8 (at ratio 1.5, 12) device pixels wide with hard edges.
    QImage small(20, 4, QImage::Format_RGB32);
    for (int x = 0; x < small.width(); ++x)
        for (int y = 0; y < small.height(); ++y)
            small.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    VeiledBackdrop b([&] { return std::optional(small); }, nullptr);
    const QImage out = painted(b, QSize(160, 32), dpr);
    const int y = out.height() / 2;
    int steepest = 0;
    for (int x = 12; x < out.width() - 12; ++x)
        steepest = std::max(steepest, std::abs(qRed(out.pixel(x, y)) - qRed(out.pixel(x - 1, y))));
    // Between black and white under the veil (a step of about 105) in at least four steps.
    QVERIFY2(steepest <= 105 / 4 + 2, qPrintable(QString::number(steepest)));
    // Yet the columns keep their colours at their centres: white at x = 12, black at 20.
    QVERIFY(qRed(out.pixel(int(20 * dpr), y)) < qRed(out.pixel(int(12 * dpr), y)) - 60);
}

void TestVeiledBackdrop::made_once_per_version_and_size()
{
    VideoView view;
    view.resize(320, 160);
    view.set_blur(true);
    view.set_frame(cv::Mat(160, 320, CV_8UC3, cv::Scalar(30, 60, 90)));
    int asked = 0;
    VeiledBackdrop b(
        [&] {
            ++asked;
            return view.backdrop();
        },
        &view);
    painted(b, QSize(320, 160));
    const qint64 first = b.picture().cacheKey();
    painted(b, QSize(320, 160));
    QCOMPARE(b.picture().cacheKey(), first);
    QCOMPARE(asked, 1);

    // A new backdrop version, a new size or ratio: made again.
    view.set_blur(false);
    view.set_blur(true);
    painted(b, QSize(320, 160));
    QCOMPARE(asked, 2);
    QVERIFY(b.picture().cacheKey() != first);
    painted(b, QSize(300, 160));
    QCOMPARE(asked, 3);
    QCOMPARE(b.picture().width(), 300);
    painted(b, QSize(300, 160), 2.0);
    QCOMPARE(asked, 4);
    QCOMPARE(b.picture().width(), 600);
}

QTEST_MAIN(TestVeiledBackdrop)
#include "test_veiled_backdrop.moc"
