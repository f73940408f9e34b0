#include "support/glass_pixels.h"
#include "ui/glass_group.h"
#include "ui/glass_paint.h"
#include "ui/glass_panel.h"
#include "ui/glass_surface.h"
#include "video/video_view.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QtTest>

#include <opencv2/core.hpp>

Q_DECLARE_METATYPE(std::optional<QRectF>)
namespace {
enum class Video;
}
Q_DECLARE_METATYPE(Video)
Q_DECLARE_METATYPE(std::vector<QRect>)
Q_DECLARE_METATYPE(std::vector<double>)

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

// The panel's text colours and sizes: labels, headings, values, the figures' captions, hints.
const QString TEXT_QSS = QStringLiteral(
    "QLabel { color: rgba(255, 255, 255, 240); background: transparent; font-size: 13px; }"
    "QLabel#heading { color: rgba(255, 255, 255, 150); font-size: 12px; font-weight: 600; }"
    "QLabel#value { color: rgba(255, 255, 255, 150); font-size: 12px; }"
    "QLabel#statCaption { color: rgba(255, 255, 255, 130); font-size: 11px; }"
    "QLabel#hint { color: rgba(255, 255, 255, 110); font-size: 11px; }"
    "QLabel#key { background: rgba(255, 255, 255, 30); color: rgba(255, 255, 255, 200); }");

// Where a label's text is inked, in its own coordinates: the pixels its paint covers with at least
// half the text's alpha, grown by a pixel.
QRect ink_box(QLabel *l)
{
    QImage img(l->size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    l->render(&img, QPoint(), QRegion(), QWidget::RenderFlags());
    const int least = l->palette().color(l->foregroundRole()).alpha() / 2;
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) >= least)
                box |= QRect(x, y, 1, 1);
    return box.adjusted(-1, -1, 1, 1) & l->rect();
}

// The least contrast of a label's text over the composed glass of `glass` wherever it is inked,
// a group's box between them when it lies in one.
double least_contrast(GlassSurface &glass, QLabel *l)
{
    const QImage &img = glass._composite();
    const QColor text = l->palette().color(l->foregroundRole());
    const bool boxed = qobject_cast<GlassGroup *>(l->parentWidget()) != nullptr;
    const QRect ink = ink_box(l);
    const QPoint at = glass.mapFromGlobal(l->mapToGlobal(ink.topLeft()));
    double least = 21.0;
    for (int y = 0; y < ink.height(); ++y)
        for (int x = 0; x < ink.width(); ++x) {
            QRgb under = opaque(img.pixel(at.x() + x, at.y() + y));
            if (boxed)
                under = over(under, GlassGroup::FILL);
            least = std::min(least, contrast_ratio(over(under, text), under));
        }
    return least;
}

double hue_of(QRgb c)
{
    return QColor(c).hsvHueF() * 360.0;
}

double hue_apart(double a, double b)
{
    const double d = std::fmod(std::abs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

// The window's panel on a 1920 × 1080 view: its glass at the window's place and size, and on it
// the panel's kinds of text in three blocks, under the top edge, in the middle and at the bottom:
// a heading, then in a group's box a label, a value and a caption, then a hint.
struct TextPanel
{
    static constexpr int TOP[3] = {10, 480, 924};
    static inline const QStringList KINDS
        = {QStringLiteral("heading"), QString(), QStringLiteral("value"),
           QStringLiteral("statCaption"), QStringLiteral("hint")};
    VideoView view;
    GlassPanel panel;
    QLabel *texts[3][5] = {};

    explicit TextPanel(BackdropProvider provider)
        : panel(provider ? std::move(provider)
                         : BackdropProvider([this] { return view.backdrop(); }),
                &view)
    {
        view.resize(1920, 1080);
        view.set_blur(true);
        panel.setGeometry(1532, 16, 372, 1048);
        panel.setStyleSheet(TEXT_QSS);
        for (int place = 0; place < 3; ++place) {
            const int y = TOP[place];
            auto *group = new GlassGroup(&panel);
            group->setGeometry(16, y + 28, 340, 64);
            const auto text = [&](int kind, QWidget *parent, QRect r, const QString &t) {
                auto *l = new QLabel(t, parent);
                l->setObjectName(KINDS[kind]);
                l->setGeometry(r);
                texts[place][kind] = l;
            };
            text(0, &panel, QRect(24, y + 6, 300, 18), QStringLiteral("Source vidéo"));
            text(1, group, QRect(14, 8, 200, 20), QStringLiteral("Images par seconde"));
            text(2, group, QRect(260, 8, 70, 20), QStringLiteral("100 %"));
            text(3, group, QRect(14, 38, 200, 18), QStringLiteral("Capture · fps"));
            text(4, &panel, QRect(20, y + 96, 320, 18),
                 QStringLiteral("Tab réglages  ·  M muet  ·  double-clic : plein écran"));
        }
        view.show();
    }
    GlassSurface &glass() { return *panel.background(); }
};

// The videos the glass is tried over, as the view shows them: plain white, the pink of a bright
// scene, a night scene, and colour bars washed out by brightness +100 and contrast 150 %.
enum class Video { White, Pink, Dark, WashedBars };

Frame video_frame(Video v)
{
    Frame f(1080, 1920, CV_8UC3);
    const cv::Vec3b bars[] = {{191, 191, 191}, {0, 191, 191}, {191, 191, 0}, {0, 191, 0},
                              {191, 0, 191},   {0, 0, 191},   {191, 0, 0}};
    for (int y = 0; y < f.rows; ++y)
        for (int x = 0; x < f.cols; ++x) {
            const double t = (x + y) / double(f.cols + f.rows);
            switch (v) {
            case Video::White:
                f.at<cv::Vec3b>(y, x) = cv::Vec3b(255, 255, 255);
                break;
            case Video::Pink:
                f.at<cv::Vec3b>(y, x) = cv::Vec3b(175, 139, 244);
                break;
            case Video::Dark:
                f.at<cv::Vec3b>(y, x)
                    = cv::Vec3b(uchar(12 + 30 * t), uchar(10 + 22 * t), uchar(8 + 18 * t));
                break;
            case Video::WashedBars:
                // Bars across, their order reversed lower down, then a grey ramp.
                f.at<cv::Vec3b>(y, x) = y > 900 ? cv::Vec3b::all(uchar(x * 255 / f.cols))
                    : y > 450                   ? bars[6 - x * 7 / f.cols]
                                                : bars[x * 7 / f.cols];
                break;
            }
        }
    return f;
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
    void dark_video_keeps_the_plain_tint_data();
    void dark_video_keeps_the_plain_tint();
    void every_text_meets_its_goal_and_no_more_data();
    void every_text_meets_its_goal_and_no_more();
    void bright_video_keeps_its_hue_and_movement_data();
    void bright_video_keeps_its_hue_and_movement();
    void the_shade_is_a_smooth_field_data();
    void the_shade_is_a_smooth_field();
    void finds_the_texts_laid_on_it();
    void a_text_that_moves_recomposes();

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

    // A surface over it, texts of every kind on it, looks as plain glass does: the backdrop
    // behind it enlarged from the whole image, the tint, the edge.
    VideoView view;
    view.resize(320, 160);
    GlassSurface s(
        &view, 12.0, tint, [&] { return std::optional(dark); }, &view);
    s.setGeometry(27, 13, 200, 120);
    s.setStyleSheet(TEXT_QSS);
    int y = 34;
    for (const char *kind : {"", "value", "heading", "statCaption", "hint"}) {
        auto *l = new QLabel(QStringLiteral("Résolution 100 %"), &s);
        l->setObjectName(QString::fromLatin1(kind));
        l->setGeometry(20, y, 160, 16);
        y += 14;
    }
    QCOMPARE(s._key().texts.size(), size_t(5));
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

void TestGlassSurface::every_text_meets_its_goal_and_no_more_data()
{
    QTest::addColumn<Video>("video");
    QTest::addColumn<int>("place");
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("goal");
    QTest::addColumn<bool>("bright");
    const std::pair<const char *, Video> videos[] = {{"white", Video::White},
                                                     {"pink", Video::Pink},
                                                     {"dark", Video::Dark},
                                                     {"washed-out bars", Video::WashedBars}};
    const char *places[] = {"top", "middle", "bottom"};
    const std::pair<const char *, double> kinds[]
        = {{"heading", 4.5}, {"label", 4.5}, {"value", 4.5}, {"caption", 3.0}, {"hint", 3.0}};
    for (const auto &[video_name, video] : videos)
        for (int place = 0; place < 3; ++place)
            for (int kind = 0; kind < 5; ++kind)
                QTest::addRow("%s, %s, %s", video_name, kinds[kind].first, places[place])
                    << video << place << kind << kinds[kind].second << (video != Video::Dark);
}

void TestGlassSurface::every_text_meets_its_goal_and_no_more()
{
    QFETCH(Video, video);
    QFETCH(int, place);
    QFETCH(int, kind);
    QFETCH(double, goal);
    QFETCH(bool, bright);
    TextPanel p({});
    if (video == Video::WashedBars)
        p.view.set_adjust(100, 1.5, 1.0);
    p.view.set_frame(video_frame(video));
    QVERIFY(p.view.backdrop());
    const double least = least_contrast(p.glass(), p.texts[place][kind]);
    QVERIFY2(least >= goal, qPrintable(QString::number(least)));
    // Over bright video the glass is darkened just enough, not to one dark grey for all: every
    // text lands a little over its own goal.
    if (bright)
        QVERIFY2(least <= goal + 0.5, qPrintable(QString::number(least)));
}

void TestGlassSurface::bright_video_keeps_its_hue_and_movement_data()
{
    QTest::addColumn<QRgb>("video");
    QTest::addColumn<QRgb>("disc");
    QTest::newRow("white, a yellow disc") << qRgb(255, 255, 255) << qRgb(255, 214, 10);
    QTest::newRow("pink, a white disc") << qRgb(244, 139, 175) << qRgb(255, 255, 255);
    QTest::newRow("pink, a cyan disc") << qRgb(244, 139, 175) << qRgb(40, 230, 240);
}

void TestGlassSurface::bright_video_keeps_its_hue_and_movement()
{
    QFETCH(QRgb, video);
    QFETCH(QRgb, disc);
    // The backdrop as the view makes it (an eighth of the view's size), a disc of 60 px across
    // on it at a place given in the view's coordinates.
    const auto backdrop = [&](std::optional<QPoint> at) {
        QImage img(240, 135, QImage::Format_RGB32);
        img.fill(video);
        if (at) {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(disc));
            p.drawEllipse(QPointF(*at) / VideoView::BLUR_DIV, 30.0 / VideoView::BLUR_DIV,
                          30.0 / VideoView::BLUR_DIV);
        }
        return img;
    };
    std::optional<QPoint> disc_at;
    TextPanel p([&] { return std::optional(backdrop(disc_at)); });
    QLabel *label = p.texts[1][1];
    const QPoint on_label = p.glass().mapFromGlobal(label->mapToGlobal(ink_box(label).center()));
    const QPoint in_view = p.glass().mapTo(&p.view, on_label);
    // Between the middle block's group and its hint nothing is written.
    const QPoint bare(186, TextPanel::TOP[1] + 200);
    const auto glass_at = [&](QPoint at) {
        // A new backdrop version: the glass composes anew.
        p.view.set_blur(false);
        p.view.set_blur(true);
        return opaque(p.glass()._composite().pixel(at));
    };

    // Where no text lies the glass is the design's: the backdrop under the plain tint and edge.
    GlassSurface plain(
        &p.view, GlassPanel::RADIUS, GlassPanel::TINT,
        [&] { return std::optional(backdrop(disc_at)); }, &p.view);
    plain.setGeometry(p.panel.geometry());
    const QRgb bare_glass = glass_at(bare);
    const QRgb design = opaque(plain._composite().pixel(bare));
    for (const int d : {qRed(bare_glass) - qRed(design), qGreen(bare_glass) - qGreen(design),
                        qBlue(bare_glass) - qBlue(design)})
        QVERIFY2(std::abs(d) <= 2, qPrintable(QString::number(d)));

    // Under a label it is darker, and of the video's colour, not a grey.
    const QRgb under = glass_at(on_label);
    const double video_sat = QColor(video).hsvSaturationF();
    if (video_sat > 0.2) {
        QVERIFY2(hue_apart(hue_of(under), hue_of(video)) < 15.0,
                 qPrintable(QString::number(hue_of(under))));
        QVERIFY(QColor(under).hsvSaturationF() > 0.5 * QColor(design).hsvSaturationF());
    }

    // A disc passing behind the glass shows through it: where no text lies, as the design's
    // glass shows it; behind the label, darker, but standing out from the video around it and in
    // its own colour.
    disc_at = p.glass().mapTo(&p.view, bare);
    const double bare_change
        = std::abs(relative_luminance(glass_at(bare)) - relative_luminance(bare_glass));
    QVERIFY2(bare_change > 0.02, qPrintable(QString::number(bare_change)));
    disc_at = in_view;
    const QRgb with_disc = glass_at(on_label);
    const QRgb beside_disc = glass_at(on_label - QPoint(56, 0));
    const double stands_out
        = std::abs(relative_luminance(with_disc) - relative_luminance(beside_disc));
    QVERIFY2(stands_out > 0.005, qPrintable(QString::number(stands_out)));
    if (QColor(disc).hsvSaturationF() > 0.5)
        QVERIFY2(hue_apart(hue_of(with_disc), hue_of(disc)) < 25.0,
                 qPrintable(QString::number(hue_of(with_disc))));
    // And the label keeps its goal over it.
    QVERIFY(least_contrast(p.glass(), label) >= 4.5);
}

void TestGlassSurface::the_shade_is_a_smooth_field_data()
{
    QTest::addColumn<std::vector<QRect>>("rects");
    QTest::addColumn<std::vector<double>>("scales");
    const QRect heading(40, 60, 88, 14), value(220, 100, 38, 14);
    QTest::newRow("a heading alone") << std::vector {heading} << std::vector {0.1};
    QTest::newRow("a heading under the top edge, the edge light dimmed")
        << std::vector {heading.translated(0, -52)} << std::vector {-0.4};
    QTest::newRow("two values as deep, a gap between them")
        << std::vector {value, value.translated(70, 0)} << std::vector {0.2, 0.2};
    QTest::newRow("a row of values, one deeper")
        << std::vector {value.translated(-150, 0), value, value.translated(70, 0)}
        << std::vector {0.3, 0.0, 0.3};
}

void TestGlassSurface::the_shade_is_a_smooth_field()
{
    QFETCH(std::vector<QRect>, rects);
    QFETCH(std::vector<double>, scales);
    std::vector<GlassText> texts;
    for (const QRect &r : rects)
        texts.push_back({r, QColor(255, 255, 255, 150)});
    const GlassShade shade = glass_shade(QSize(400, 300), texts, scales, 1.0);
    QVERIFY(!shade.value.empty());
    const auto at = [&](int x, int y) {
        return shade.area.contains(x, y)
            ? double(shade.value(y - shade.area.top(), x - shade.area.left()))
            : 1.0;
    };
    double depth = 0.0;
    for (size_t i = 0; i < rects.size(); ++i) {
        depth = std::max(depth, 1.0 - scales[i]);
        // Every text gets its darkness, and somewhere over it no more.
        double lightest = -1.0;
        for (int y = rects[i].top(); y <= rects[i].bottom(); ++y)
            for (int x = rects[i].left(); x <= rects[i].right(); ++x) {
                QVERIFY2(at(x, y) <= scales[i] + 1e-5, qPrintable(QString::number(at(x, y))));
                lightest = std::max(lightest, at(x, y));
            }
        QVERIFY2(lightest < scales[i] + 0.01, qPrintable(QString::number(lightest)));
    }
    // The eye picks out an edge where light changes or bends suddenly: a rectangle's outline, a
    // crease where two shades meet. Between neighbouring pixels, per unit of the deepest shade,
    // the field changes by under 1/25 and its change by under 1/300.
    double step = 0.0, bend = 0.0;
    for (int y = 1; y < 299; ++y)
        for (int x = 1; x < 399; ++x) {
            const double v = at(x, y);
            for (const auto &[before, after] :
                 {std::pair(at(x - 1, y), at(x + 1, y)), std::pair(at(x, y - 1), at(x, y + 1))}) {
                step = std::max(step, std::abs(after - v));
                bend = std::max(bend, std::abs(after - 2 * v + before));
            }
        }
    QVERIFY2(step < depth / 25, qPrintable(QString::number(step / depth)));
    QVERIFY2(bend < depth / 300, qPrintable(QString::number(bend / depth)));
    // Away from the texts the glass is left plain, its video's movement whole.
    const double far = GLASS_TEXT_PAD + GLASS_TEXT_FEATHER + 1;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            const bool near = std::any_of(rects.begin(), rects.end(), [&](const QRect &r) {
                return QRectF(r).adjusted(-far, -far, far, far).contains(x + 0.5, y + 0.5);
            });
            if (!near)
                QCOMPARE(at(x, y), 1.0);
        }
}

void TestGlassSurface::finds_the_texts_laid_on_it()
{
    BlurredView v;
    GlassPanel panel(v.provider(), &v.view);
    panel.setGeometry(400, 10, 360, 380);
    panel.setStyleSheet(TEXT_QSS);
    auto *group = new GlassGroup(&panel);
    group->setGeometry(16, 40, 300, 100);
    auto *label = new QLabel(QStringLiteral("Résolution"), group);
    label->setGeometry(14, 8, 200, 20);
    auto *key = new QLabel(QStringLiteral("M"), group);
    key->setObjectName(QStringLiteral("key"));
    key->setGeometry(14, 40, 20, 20);
    auto *dot = new QLabel(QStringLiteral("●"), &panel);
    dot->setGeometry(20, 160, 20, 20);
    auto *caption = new QLabel(QStringLiteral("Latence · ms"), &panel);
    caption->setObjectName(QStringLiteral("statCaption"));
    caption->setGeometry(20, 190, 200, 20);
    // Never on the glass: a hidden label, an empty one, one scrolled out of its page's view.
    auto *hidden = new QLabel(QStringLiteral("Caché"), &panel);
    hidden->setGeometry(20, 220, 100, 20);
    hidden->hide();
    (new QLabel(&panel))->setGeometry(20, 250, 100, 20);
    auto *scroll = new QScrollArea(&panel);
    scroll->setGeometry(16, 280, 300, 60);
    auto *page = new QWidget;
    page->resize(300, 400);
    (new QLabel(QStringLiteral("Plus bas"), page))->setGeometry(10, 300, 100, 20);
    scroll->setWidget(page);
    // A wrapped label as wide as its card, holding one short line.
    auto *wrapped = new QLabel(QStringLiteral("Version 1.0.0"), &panel);
    wrapped->setWordWrap(true);
    wrapped->setGeometry(20, 346, 320, 30);
    v.view.show();

    const std::vector<GlassText> texts = glass_texts_over(panel.background());
    QCOMPARE(texts.size(), size_t(5));
    const auto at = [&](QLabel *l) {
        for (const GlassText &t : texts)
            if (t.rect.intersects(QRect(l->mapTo(&panel, QPoint(0, 0)), l->size())))
                return t;
        return GlassText {};
    };
    // Within the label, where its text is, in the colour of its style sheet, over the group's box.
    const GlassText plain = at(label);
    QVERIFY(QRect(30, 48, 200, 20).contains(plain.rect));
    QVERIFY(plain.rect.width() < 100);
    QCOMPARE(plain.colour, QColor(255, 255, 255, 240));
    QCOMPARE(plain.under, GlassGroup::FILL);
    QCOMPARE(plain.goal, 4.5);
    // The key's cap lies over the box: both, as one fill.
    const GlassText cap = at(key);
    QCOMPARE(cap.colour, QColor(255, 255, 255, 200));
    QCOMPARE(cap.under, glass_fill_over(QColor(255, 255, 255, 30), GlassGroup::FILL));
    QVERIFY(cap.under.alpha() > 30 + GlassGroup::FILL.alpha() - 8);
    // A status dot and a caption need 3:1, and lie on the glass itself.
    QCOMPARE(at(dot).goal, 3.0);
    QCOMPARE(at(caption).goal, 3.0);
    QCOMPARE(at(caption).under.alpha(), 0);
    // Its text's own extent, not the card's width.
    const GlassText line = at(wrapped);
    QVERIFY(QRect(20, 346, 320, 30).contains(line.rect));
    QVERIFY2(line.rect.width() < 160, qPrintable(QString::number(line.rect.width())));
}

void TestGlassSurface::a_text_that_moves_recomposes()
{
    BlurredView v;
    GlassSurface s(&v.view, 28.0, GlassSurface::DEFAULT_TINT, v.provider(), &v.view);
    s.setGeometry(10, 10, 300, 200);
    auto *l = new QLabel(QStringLiteral("Résolution"), &s);
    l->setGeometry(20, 20, 200, 20);
    const QImage *first = &s._composite();
    const qint64 id = first->cacheKey();
    QCOMPARE(s._composite().cacheKey(), id);
    // A page scrolled under a fixed glass moves its texts and nothing else.
    l->move(20, 120);
    QCOMPARE(s._key().texts.front().rect.top() >= 120, true);
    QVERIFY(s._composite().cacheKey() != id);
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
