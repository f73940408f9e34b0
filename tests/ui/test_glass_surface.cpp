#include "ui/glass_paint.h"
#include "ui/glass_panel.h"
#include "ui/glass_surface.h"
#include "video/video_view.h"

#include <QLabel>
#include <QPainter>
#include <QtTest>

#include <opencv2/core.hpp>

Q_DECLARE_METATYPE(std::optional<QRectF>)

namespace {

// A view showing a plain grey frame with the blur on, so that it has a backdrop.
struct BlurredView
{
    VideoView view;

    explicit BlurredView(QSize size = QSize(800, 400))
    {
        view.resize(size);
        view.set_blur(true);
        view.set_frame(Frame(size.height(), size.width(), CV_8UC3, cv::Scalar(90, 90, 90)));
    }
    BackdropProvider provider()
    {
        return [this] { return view.backdrop(); };
    }
};

// A backdrop whose left half is red and right half blue, split at backdrop column `split`; both
// dark enough for glass to take them as they are, without deepening its tint.
QImage split_backdrop(QSize size, int split)
{
    QImage img(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            img.setPixel(x, y, x < split ? qRgb(85, 0, 0) : qRgb(0, 0, 140));
    return img;
}

QImage composed(GlassSurface &s)
{
    return s._composite().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TestGlassSurface : public QObject
{
    Q_OBJECT

private slots:
    void image_size_data();
    void image_size();
    void backdrop_source_data();
    void backdrop_source();
    void backdrop_draw_data();
    void backdrop_draw();

    void key_holds_the_eight_fields();
    void reveal_alone_does_not_recompose();
    void moves_relative_to_the_view_recompose_data();
    void moves_relative_to_the_view_recompose();
    void backdrop_version_recomposes();
    void a_held_image_is_never_written_over();
    void samples_the_backdrop_behind_it();
    void without_backdrop_is_tint_and_edge();
    void zero_size_composes_one_pixel();
    void reveal_is_clamped_and_fades_the_copy();
    void without_frame_or_provider_uses_version_zero();

    void contrast_follows_wcag_data();
    void contrast_follows_wcag();
    void tint_deepens_only_over_bright_pixels_data();
    void tint_deepens_only_over_bright_pixels();
    void dark_video_keeps_the_plain_tint_data();
    void dark_video_keeps_the_plain_tint();
    void each_pixel_deepens_as_it_would_alone();
    void texts_stay_readable_over_white_data();
    void texts_stay_readable_over_white();

    void panel_background_covers_and_stays_below();
    void the_view_leaves_out_what_open_glass_hides_data();
    void the_view_leaves_out_what_open_glass_hides();
};

void TestGlassSurface::image_size_data()
{
    QTest::addColumn<QSize>("logical");
    QTest::addColumn<double>("dpr");
    QTest::addColumn<QSize>("pixels");

    QTest::newRow("151.5 goes to the even 152") << QSize(101, 50) << 1.5 << QSize(152, 75);
    QTest::newRow("12.5 goes to the even 12") << QSize(10, 10) << 1.25 << QSize(12, 12);
    QTest::newRow("plain ratio") << QSize(200, 80) << 1.0 << QSize(200, 80);
    QTest::newRow("empty surface still one pixel") << QSize(0, 0) << 2.0 << QSize(1, 1);
}

void TestGlassSurface::image_size()
{
    QFETCH(QSize, logical);
    QFETCH(double, dpr);
    QFETCH(QSize, pixels);
    QCOMPARE(glass_image_size(logical, dpr), pixels);
}

void TestGlassSurface::backdrop_source_data()
{
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRectF>("source");

    QTest::newRow("fractional eighths")
        << QPoint(100, 40) << QSize(200, 80) << QRectF(12.5, 5, 25, 10);
    QTest::newRow("origin") << QPoint(0, 0) << QSize(64, 8) << QRectF(0, 0, 8, 1);
    QTest::newRow("one pixel to the right")
        << QPoint(1, 0) << QSize(8, 8) << QRectF(0.125, 0, 1, 1);
}

void TestGlassSurface::backdrop_source()
{
    QFETCH(QPoint, offset);
    QFETCH(QSize, size);
    QFETCH(QRectF, source);
    QCOMPARE(glass_backdrop_source(offset, size), source);
}

void TestGlassSurface::backdrop_draw_data()
{
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("backdrop");
    QTest::addColumn<std::optional<QRectF>>("target");
    QTest::addColumn<QRectF>("source");

    QTest::newRow("inside") << QPoint(100, 40) << QSize(200, 80) << QSize(100, 50)
                            << std::optional<QRectF>(QRectF(0, 0, 200, 80))
                            << QRectF(12.5, 5, 25, 10);
    QTest::newRow("past the right and bottom")
        << QPoint(720, 360) << QSize(200, 80) << QSize(100, 50)
        << std::optional<QRectF>(QRectF(0, 0, 80, 40)) << QRectF(90, 45, 10, 5);
    QTest::newRow("above and left of the view")
        << QPoint(-16, -8) << QSize(80, 80) << QSize(100, 50)
        << std::optional<QRectF>(QRectF(16, 8, 64, 72)) << QRectF(0, 0, 8, 9);
    QTest::newRow("entirely outside")
        << QPoint(900, 0) << QSize(80, 80) << QSize(100, 50) << std::optional<QRectF>() << QRectF();
}

void TestGlassSurface::backdrop_draw()
{
    QFETCH(QPoint, offset);
    QFETCH(QSize, size);
    QFETCH(QSize, backdrop);
    QFETCH(std::optional<QRectF>, target);
    QFETCH(QRectF, source);

    const auto draw = glass_backdrop_draw(offset, size, backdrop);
    QCOMPARE(draw.has_value(), target.has_value());
    if (!draw)
        return;
    QCOMPARE(draw->target, *target);
    QCOMPARE(draw->source, source);
    // The same scale on both sides: nothing is stretched by the cut.
    QCOMPARE(draw->target.width(), draw->source.width() * VideoView::BLUR_DIV);
    QCOMPARE(draw->target.height(), draw->source.height() * VideoView::BLUR_DIV);
}

void TestGlassSurface::key_holds_the_eight_fields()
{
    BlurredView v;
    QWidget holder(&v.view);
    holder.move(60, 30);
    GlassSurface s(&holder, 22.0, QColor(1, 2, 3, 4), v.provider(), &v.view);
    s.setGeometry(40, 10, 200, 80);

    const GlassCacheKey key = s._key();
    QCOMPARE(key.width, 200);
    QCOMPARE(key.height, 80);
    QCOMPARE(key.radius, 22.0);
    QCOMPARE(key.tint, (std::array<int, 4> {1, 2, 3, 4}));
    QCOMPARE(key.offset_x, 100); // measured in the view, through the holder
    QCOMPARE(key.offset_y, 40);
    QVERIFY(v.view.backdrop_version() > 0);
    QCOMPARE(key.backdrop_version, v.view.backdrop_version());
    QCOMPARE(key.dpr, s.devicePixelRatioF());

    QVERIFY(!s.cache());
    s._composite();
    QCOMPARE(s.cache_key(), std::optional<GlassCacheKey>(key));
    QCOMPARE(s.cache()->size(), glass_image_size(QSize(200, 80), key.dpr));
    QCOMPARE(s.cache()->format(), QImage::Format_ARGB32_Premultiplied);
}

void TestGlassSurface::reveal_alone_does_not_recompose()
{
    BlurredView v;
    GlassSurface s(&v.view, 28.0, GlassSurface::DEFAULT_TINT, v.provider(), &v.view);
    s.setGeometry(100, 40, 200, 80);
    s.grab();
    QVERIFY(s.cache());
    const qint64 first = s.cache()->cacheKey();

    s.set_reveal(0.35);
    s.grab();
    QCOMPARE(s.cache()->cacheKey(), first);
    s.radius = 12.0;
    s.grab();
    QVERIFY(s.cache()->cacheKey() != first);
}

void TestGlassSurface::moves_relative_to_the_view_recompose_data()
{
    QTest::addColumn<bool>("move_holder"); // the panel slides: the surface's parent moves
    QTest::addColumn<QPoint>("step");

    QTest::newRow("surface one pixel right") << false << QPoint(1, 0);
    QTest::newRow("surface one pixel down") << false << QPoint(0, 1);
    QTest::newRow("parent one pixel left") << true << QPoint(-1, 0);
}

void TestGlassSurface::moves_relative_to_the_view_recompose()
{
    QFETCH(bool, move_holder);
    QFETCH(QPoint, step);

    BlurredView v;
    QWidget holder(&v.view);
    holder.setGeometry(50, 20, 400, 300);
    GlassSurface s(&holder, 28.0, GlassSurface::DEFAULT_TINT, v.provider(), &v.view);
    s.setGeometry(50, 20, 200, 80);
    s.grab();
    const qint64 first = s.cache()->cacheKey();
    s.grab();
    QCOMPARE(s.cache()->cacheKey(), first);

    QWidget &moved = move_holder ? holder : static_cast<QWidget &>(s);
    moved.move(moved.pos() + step);
    s.grab();
    QVERIFY(s.cache()->cacheKey() != first);
    QCOMPARE(s.cache_key()->offset_x, 100 + step.x());
    QCOMPARE(s.cache_key()->offset_y, 40 + step.y());
}

void TestGlassSurface::backdrop_version_recomposes()
{
    BlurredView v;
    GlassSurface s(&v.view, 28.0, GlassSurface::DEFAULT_TINT, v.provider(), &v.view);
    s.setGeometry(100, 40, 200, 80);
    const QRgb blurred = composed(s).pixel(100, 60);
    const qint64 first = s.cache()->cacheKey();

    // Switching the blur off changes the version and leaves tint and edge alone.
    v.view.set_blur(false);
    const QRgb plain = composed(s).pixel(100, 60);
    QVERIFY(s.cache()->cacheKey() != first);
    QVERIFY(qAlpha(plain) < qAlpha(blurred));

    v.view.set_blur(true);
    QCOMPARE(composed(s).pixel(100, 60), blurred);
}

void TestGlassSurface::a_held_image_is_never_written_over()
{
    // The composed image is reused for the next backdrop only while nobody else holds it.
    BlurredView v;
    GlassSurface s(&v.view, 28.0, GlassSurface::DEFAULT_TINT, v.provider(), &v.view);
    s.setGeometry(100, 40, 200, 80);
    const QImage held = s._composite();
    const QImage before = held.copy();
    v.view.set_frame(Frame(400, 800, CV_8UC3, cv::Scalar(250, 250, 250)));
    v.view.set_blur(false);
    v.view.set_blur(true); // a new backdrop, from the white frame
    const QImage &now = s._composite();
    QVERIFY(now.pixel(100, 60) != before.pixel(100, 60));
    QCOMPARE(held, before);
}

void TestGlassSurface::samples_the_backdrop_behind_it()
{
    // The view is 800 wide, so its backdrop is 100 wide; the split at column 50 lies at view
    // x = 400, which is local x = 80 for a surface placed at x = 320.
    VideoView view;
    view.resize(800, 400);
    const QImage backdrop = split_backdrop(QSize(100, 50), 50);
    GlassSurface s(
        &view, 10.0, QColor(0, 0, 0, 0), [&] { return std::optional(backdrop); }, &view);
    s.setGeometry(320, 40, 160, 80);
    const QImage img = composed(s);

    for (int x : {20, 60, 74}) {
        const QRgb px = img.pixel(x, 60);
        QVERIFY2(qRed(px) > qBlue(px) + 60, qPrintable(QString::number(x)));
    }
    for (int x : {86, 100, 140}) {
        const QRgb px = img.pixel(x, 60);
        QVERIFY2(qBlue(px) > qRed(px) + 100, qPrintable(QString::number(x)));
    }
    QCOMPARE(qAlpha(img.pixel(80, 40)), 255);
}

void TestGlassSurface::without_backdrop_is_tint_and_edge()
{
    VideoView view; // no frame: its provider gives nothing
    view.resize(400, 300);
    const QColor tint = GlassSurface::DEFAULT_TINT;
    GlassSurface s(
        &view, 28.0, tint, [&] { return view.backdrop(); }, &view);
    s.setGeometry(20, 20, 200, 100);
    const QImage img = composed(s);

    // Below the band only the tint and a faint sheen: a little more opaque than the tint.
    const QRgb mid = img.pixel(100, 70);
    QVERIFY(qAlpha(mid) > tint.alpha());
    QVERIFY(qAlpha(mid) < tint.alpha() + 20);
    // Outside the rounded corner nothing is drawn, rim included.
    QCOMPARE(qAlpha(img.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(img.pixel(3, 3)), 0);
}

void TestGlassSurface::zero_size_composes_one_pixel()
{
    GlassSurface s;
    s.resize(0, 0);
    QCOMPARE(s._composite().size(), QSize(1, 1));
}

void TestGlassSurface::reveal_is_clamped_and_fades_the_copy()
{
    GlassSurface s;
    s.set_reveal(1.7);
    QCOMPARE(s.reveal(), 1.0);
    s.set_reveal(-0.2);
    QCOMPARE(s.reveal(), 0.0);

    s.resize(120, 60);
    QImage full(120, 60, QImage::Format_ARGB32_Premultiplied);
    QImage half = full;
    full.fill(Qt::transparent);
    half.fill(Qt::transparent);
    s.set_reveal(1.0);
    s.render(&full, QPoint(), QRegion(), QWidget::DrawChildren);
    s.set_reveal(0.5);
    s.render(&half, QPoint(), QRegion(), QWidget::DrawChildren);
    const int a_full = qAlpha(full.pixel(60, 45));
    const int a_half = qAlpha(half.pixel(60, 45));
    QVERIFY(a_full > 100);
    QVERIFY(std::abs(a_half - a_full / 2) <= 1);
}

void TestGlassSurface::without_frame_or_provider_uses_version_zero()
{
    BlurredView v;
    QVERIFY(v.view.backdrop_version() > 0);
    GlassSurface no_provider(&v.view, 28.0, GlassSurface::DEFAULT_TINT, {}, &v.view);
    QCOMPARE(no_provider._version(), 0);
    int asked = 0;
    GlassSurface no_frame(
        &v.view, 28.0, GlassSurface::DEFAULT_TINT,
        [&] {
            ++asked;
            return v.view.backdrop();
        },
        nullptr);
    QCOMPARE(no_frame._version(), 0);
    no_frame.move(100, 40);
    QCOMPARE(no_frame._key().offset_x, 0);
    // Without a frame the backdrop cannot be placed, so it is not drawn: the same picture as
    // with no provider at all.
    no_provider.move(100, 40);
    no_frame.resize(200, 80);
    no_provider.resize(200, 80);
    QCOMPARE(composed(no_frame), composed(no_provider));
    // The provider is still asked, once per composition.
    QCOMPARE(asked, 1);
}

void TestGlassSurface::panel_background_covers_and_stays_below()
{
    BlurredView v;
    GlassPanel panel(v.provider(), &v.view);
    auto *control = new QLabel(QStringLiteral("Luminosité"), &panel);
    panel.setGeometry(400, 10, 360, 380);
    // Resize events reach shown widgets only.
    v.view.show();

    GlassSurface *bg = panel.background();
    QCOMPARE(bg->geometry(), panel.rect());
    QCOMPARE(bg->radius, GlassPanel::RADIUS);
    QCOMPARE(bg->_key().tint, (std::array<int, 4> {22, 24, 31, 120}));
    QCOMPARE(bg->_key().offset_x, 400);
    QCOMPARE(bg->_version(), v.view.backdrop_version());
    QVERIFY(panel.testAttribute(Qt::WA_NoMousePropagation));
    QVERIFY(bg->testAttribute(Qt::WA_NoMousePropagation));
    QVERIFY(panel.testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(bg->testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(panel.hasMouseTracking());

    // Lowest in the stack: the first widget among the panel's children.
    QList<QWidget *> stack = panel.findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    QCOMPARE(stack.first(), bg);
    QVERIFY(stack.contains(control));

    panel.resize(300, 200);
    QCOMPARE(bg->geometry(), QRect(0, 0, 300, 200));

    panel.set_reveal(0.25);
    QCOMPARE(bg->reveal(), 0.25);
}

void TestGlassSurface::contrast_follows_wcag_data()
{
    QTest::addColumn<QRgb>("a");
    QTest::addColumn<QRgb>("b");
    QTest::addColumn<double>("ratio");
    QTest::newRow("white on black") << qRgb(255, 255, 255) << qRgb(0, 0, 0) << 21.0;
    QTest::newRow("same colour") << qRgb(90, 30, 200) << qRgb(90, 30, 200) << 1.0;
    // The grey that just passes 4.5:1 against white.
    QTest::newRow("white on #767676") << qRgb(255, 255, 255) << qRgb(118, 118, 118) << 4.54;
    QTest::newRow("order does not matter") << qRgb(118, 118, 118) << qRgb(255, 255, 255) << 4.54;
}

void TestGlassSurface::contrast_follows_wcag()
{
    QFETCH(QRgb, a);
    QFETCH(QRgb, b);
    QFETCH(double, ratio);
    QVERIFY2(std::abs(contrast_ratio(a, b) - ratio) < 0.01,
             qPrintable(QString::number(contrast_ratio(a, b))));
}

void TestGlassSurface::tint_deepens_only_over_bright_pixels_data()
{
    QTest::addColumn<QRgb>("behind");
    QTest::addColumn<bool>("deepened");
    QTest::newRow("black") << qRgb(0, 0, 0) << false;
    QTest::newRow("dark grey") << qRgb(40, 40, 40) << false;
    QTest::newRow("dark red") << qRgb(90, 10, 10) << false;
    QTest::newRow("mid grey") << qRgb(128, 128, 128) << true;
    QTest::newRow("yellow") << qRgb(255, 255, 0) << true;
    QTest::newRow("white") << qRgb(255, 255, 255) << true;
}

void TestGlassSurface::tint_deepens_only_over_bright_pixels()
{
    QFETCH(QRgb, behind);
    QFETCH(bool, deepened);
    const QColor tint = GlassSurface::DEFAULT_TINT;
    const double limit = GlassSurface::MAX_BACKDROP_LUMINANCE;
    const double a = glass_tint_alpha(behind, tint, limit);
    const auto tinted = [&](double alpha) {
        const auto ch = [&](int c, int t) { return int(std::lround(c + (t - c) * alpha)); };
        return qRgb(ch(qRed(behind), tint.red()), ch(qGreen(behind), tint.green()),
                    ch(qBlue(behind), tint.blue()));
    };
    if (!deepened) {
        QCOMPARE(a, tint.alphaF());
        return;
    }
    QVERIFY(a > tint.alphaF());
    QVERIFY(relative_luminance(tinted(a)) <= limit);
    // The least alpha that does it: a little less leaves the glass too bright.
    QVERIFY(relative_luminance(tinted(a - 0.01)) > limit);
}

void TestGlassSurface::each_pixel_deepens_as_it_would_alone()
{
    // Bright and dark colours, each repeated at scattered places and next to near neighbours
    // that differ in one channel by one: every pixel comes out as its colour alone does.
    const QRgb palette[] = {qRgb(255, 255, 255), qRgb(254, 255, 255), qRgb(255, 255, 254),
                            qRgb(200, 40, 90),   qRgb(10, 12, 14),    qRgb(128, 128, 128),
                            qRgb(128, 128, 129), qRgb(255, 255, 0),   qRgb(0, 0, 0)};
    constexpr int n = int(std::size(palette));
    QImage piece(37, 23, QImage::Format_RGB32);
    for (int y = 0; y < piece.height(); ++y)
        for (int x = 0; x < piece.width(); ++x)
            piece.setPixel(x, y,
                           (x + y) % 3 == 0 ? qRgb(4 * x + 100, 7 * y + 60, 255 - 3 * x)
                                            : palette[(x * 7 + y * 3) % n]);
    const double limit = GlassSurface::MAX_BACKDROP_LUMINANCE;
    // Each colour on its own: mixed toward the tint so that the tint's own alpha over it makes
    // the alpha the glass needs in total.
    const auto deepened_alone = [](QRgb c, QColor tint, double limit) {
        const double base = tint.alphaF();
        const double a = glass_tint_alpha(c, tint, limit);
        if (a <= base)
            return c;
        const double e = 1.0 - (1.0 - a) / (1.0 - base);
        const auto ch = [e](int v, int t) { return int(std::lround(v + (t - v) * e)); };
        return qRgb(ch(qRed(c), tint.red()), ch(qGreen(c), tint.green()),
                    ch(qBlue(c), tint.blue()));
    };
    // Twice, with two tints: what one tint made of a colour is never reused for another.
    for (const QColor tint : {GlassSurface::DEFAULT_TINT, QColor(90, 20, 40, 60)}) {
        const QImage out = glass_deepened(piece, tint, limit);
        QCOMPARE(out.size(), piece.size());
        int changed = 0;
        for (int y = 0; y < piece.height(); ++y)
            for (int x = 0; x < piece.width(); ++x) {
                const QRgb alone = deepened_alone(piece.pixel(x, y), tint, limit);
                QCOMPARE(out.pixel(x, y), alone);
                changed += alone != piece.pixel(x, y);
            }
        // The fixture holds both kinds: some pixels deepened, some kept.
        QVERIFY(changed > 0);
        QVERIFY(changed < piece.width() * piece.height());
    }
}

void TestGlassSurface::dark_video_keeps_the_plain_tint_data()
{
    QTest::addColumn<bool>("squares");
    QTest::newRow("gradients") << false;
    // Every pixel unlike its neighbours: the enlargement's weights across and down all show.
    QTest::newRow("checkered") << true;
}

void TestGlassSurface::dark_video_keeps_the_plain_tint()
{
    QFETCH(bool, squares);
    // Every pixel dark enough: the piece is the backdrop's own, bit for bit.
    QImage dark(40, 20, QImage::Format_RGB32);
    for (int y = 0; y < dark.height(); ++y)
        for (int x = 0; x < dark.width(); ++x)
            dark.setPixel(x, y,
                          squares ? ((x + y) % 2 ? qRgb(60, 10, 45) : qRgb(0, 50, 5))
                                  : qRgb(x, 2 * y, 60 - x));
    const QColor tint = GlassSurface::DEFAULT_TINT;
    QCOMPARE(glass_deepened(dark, tint, GlassSurface::MAX_BACKDROP_LUMINANCE), dark);

    // And a surface over it looks as plain glass does: the backdrop behind it enlarged from the
    // whole image, the tint, the edge.
    VideoView view;
    view.resize(320, 160);
    GlassSurface s(
        &view, 12.0, tint, [&] { return std::optional(dark); }, &view);
    s.setGeometry(27, 13, 200, 120);
    QImage plain(200, 120, QImage::Format_ARGB32_Premultiplied);
    plain.fill(Qt::transparent);
    {
        QPainter p(&plain);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF glass(0.5, 0.5, 199, 119);
        const QPainterPath path = glass_path(glass, 12.0);
        p.setClipPath(path);
        p.drawImage(QRectF(0, 0, 200, 120), dark, glass_backdrop_source({27, 13}, {200, 120}));
        p.fillPath(path, tint);
        paint_glass_edge(p, path, glass, GlassSurface::EDGE_STRENGTH);
    }
    // Compared premultiplied, as composed. The glass lays the tint and the edge over the
    // backdrop as one layer where the reference paints them one by one, each step rounding on
    // its own: three units at most (on the antialiased outline), under half a unit on average.
    const QImage &got = s._composite();
    int worst = 0;
    double sum = 0.0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 200; ++x) {
            const QRgb a = reinterpret_cast<const QRgb *>(got.constScanLine(y))[x];
            const QRgb b = reinterpret_cast<const QRgb *>(plain.constScanLine(y))[x];
            for (const int d : {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b),
                                qAlpha(a) - qAlpha(b)}) {
                worst = std::max(worst, std::abs(d));
                sum += std::abs(d);
            }
        }
    QVERIFY2(worst <= 3, qPrintable(QString::number(worst)));
    const double mean = sum / (4 * 200 * 120);
    QVERIFY2(mean < 0.5, qPrintable(QString::number(mean)));
}

void TestGlassSurface::texts_stay_readable_over_white_data()
{
    QTest::addColumn<int>("text_alpha");
    QTest::addColumn<double>("least");
    QTest::addColumn<int>("from_y");
    QTest::addColumn<int>("to_y");
    QTest::addColumn<bool>("in_box");
    // The panel's texts where they lie on its 688 px glass: labels everywhere, the slider
    // values below the top band, the figures' captions in the status box, the footer's hints
    // at the bottom, outside any box.
    QTest::newRow("labels") << 240 << 4.5 << 20 << 680 << true;
    QTest::newRow("values") << 150 << 4.5 << 320 << 680 << true;
    QTest::newRow("captions") << 130 << 3.0 << 120 << 160 << true;
    QTest::newRow("hints") << 110 << 3.0 << 640 << 680 << false;
}

void TestGlassSurface::texts_stay_readable_over_white()
{
    QFETCH(int, text_alpha);
    QFETCH(double, least);
    QFETCH(int, from_y);
    QFETCH(int, to_y);
    QFETCH(bool, in_box);
    QImage white(60, 100, QImage::Format_RGB32);
    white.fill(Qt::white);
    VideoView view;
    view.resize(480, 800);
    GlassSurface s(
        &view, 30.0, GlassSurface::DEFAULT_TINT, [&] { return std::optional(white); }, &view);
    s.setGeometry(40, 16, 372, 688);
    const QImage img = composed(s);
    const auto over = [](QRgb under, int alpha) {
        const auto ch = [&](int c) { return int(std::lround(c + (255 - c) * alpha / 255.0)); };
        return qRgb(ch(qRed(under)), ch(qGreen(under)), ch(qBlue(under)));
    };
    for (int y = from_y; y <= to_y; y += 10) {
        for (int x : {40, 186, 330}) {
            QRgb under = img.pixel(x, y);
            if (in_box)
                under = over(under, 22); // a group's box
            const double ratio = contrast_ratio(over(under, text_alpha), under);
            QVERIFY2(ratio >= least,
                     qPrintable(QStringLiteral("(%1, %2): %3").arg(x).arg(y).arg(ratio)));
        }
    }
}

void TestGlassSurface::the_view_leaves_out_what_open_glass_hides_data()
{
    QTest::addColumn<double>("reveal");
    QTest::addColumn<bool>("blur");
    QTest::addColumn<bool>("hidden");
    QTest::newRow("open") << 1.0 << true << true;
    QTest::newRow("sliding in") << 0.6 << true << false;
    QTest::newRow("no backdrop") << 1.0 << false << false;
}

void TestGlassSurface::the_view_leaves_out_what_open_glass_hides()
{
    QFETCH(double, reveal);
    QFETCH(bool, blur);
    QFETCH(bool, hidden);
    BlurredView v;
    v.view.set_blur(blur);
    GlassPanel panel(v.provider(), &v.view);
    panel.setGeometry(400, 10, 360, 380);
    panel.set_reveal(reveal);
    v.view.show();
    const QRegion opaque = panel.opaque_region().translated(panel.pos());
    QCOMPARE(opaque.isEmpty(), !hidden);

    // The view alone, over a marker: the picture everywhere but where the glass hides it.
    const QRgb marker = qRgb(1, 2, 3);
    QImage alone(v.view.size(), QImage::Format_RGB32);
    alone.fill(marker);
    v.view.render(&alone, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    const QPoint inside(580, 300), corner(402, 12), beside(200, 200);
    QCOMPARE(alone.pixel(beside), qRgb(90, 90, 90));
    QCOMPARE(alone.pixel(corner), qRgb(90, 90, 90));
    QCOMPARE(alone.pixel(inside) == marker, hidden);
    if (hidden)
        QVERIFY(opaque.contains(inside) && !opaque.contains(corner));

    // With the glass over it nothing of the marker is left, and the glass shows as composed.
    QImage whole(v.view.size(), QImage::Format_RGB32);
    whole.fill(marker);
    v.view.render(&whole);
    for (int y = 0; y < whole.height(); y += 3)
        for (int x = 0; x < whole.width(); x += 3)
            QVERIFY2(whole.pixel(x, y) != marker,
                     qPrintable(QStringLiteral("%1, %2").arg(x).arg(y)));
    if (hidden) {
        const QImage &glass = panel.background()->_composite();
        QCOMPARE(whole.pixel(inside), glass.pixel(inside - panel.pos()));
    }
}

QTEST_MAIN(TestGlassSurface)
#include "test_glass_surface.moc"
