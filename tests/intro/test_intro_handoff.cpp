// The logo intro handing over to the first-run overlay: the dark screen stays dark from one to
// the other, and the logo travels from one to the other, both sampled through the intro's outro
// on the clock the test moves.
#include "intro/onboarding.h"
#include "intro/splash_overlay.h"
#include "intro/welcome_page.h"
#include "video/video_view.h"

#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLabel>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace {

constexpr qint64 ORIGIN_MS = 50000; // the clock's reading at start: elapsed time is relative
constexpr int STEP_MS = SplashOverlay::TIMER_MS;
// Ready from the start, the intro's outro begins at its first tick from MIN_HOLD_MS on, when
// ticked every STEP_MS from 2400 ms.
constexpr int OUTRO_MS_AT = 2608;

const QList<ChoiceItem> VIDEO {{QStringLiteral("USB Video"), 0},
                               {QStringLiteral("Mode démo"), QVariant()}};
const QList<ChoiceItem> AUDIO {{QStringLiteral("Par défaut"), QVariant()}};

int brightness(QColor c)
{
    return std::max({c.red(), c.green(), c.blue()});
}

// The box of the pixels brighter than `level` in rows 0 to `rows` − 1, or an empty one.
QRect bright_box(const QImage &img, int rows, int level)
{
    int left = img.width(), top = rows, right = -1, bottom = -1;
    for (int y = 0; y < rows; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            if (std::max({qRed(line[x]), qGreen(line[x]), qBlue(line[x])}) <= level)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

QString describe(const QRect &r)
{
    return QStringLiteral("(%1, %2) %3 × %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class TestIntroHandoff : public QObject
{
    Q_OBJECT

private:
    // A first start as the window makes it: a plain, bright picture in the view, the onboarding
    // and then the intro over it, the onboarding started under the intro when its outro begins.
    struct Rig
    {
        qint64 now_ms = ORIGIN_MS;
        VideoView view;
        std::unique_ptr<Onboarding> onboard;
        std::unique_ptr<SplashOverlay> splash;

        Rig(QSize size, bool first_run)
        {
            view.resize(size);
            view.set_blur(true);
            view.set_frame(
                cv::Mat(size.height(), size.width(), CV_8UC3, cv::Scalar(230, 230, 230)));
            onboard = std::make_unique<Onboarding>(&view, VIDEO, AUDIO,
                                                   [this] { return view.backdrop(); });
            onboard->setGeometry(view.rect());
            splash = std::make_unique<SplashOverlay>(&view, [this] { return now_ms; });
            splash->setGeometry(view.rect());
            if (first_run) {
                connect(splash.get(), &SplashOverlay::outro_began, onboard.get(),
                        [this] { onboard->start_under(splash.get()); });
            }
            view.show();
            splash->start();
            splash->signal_ready();
        }
        // The intro's clock, its tick, and the page fade kept on the same time.
        void at(qint64 elapsed_ms)
        {
            now_ms = ORIGIN_MS + elapsed_ms;
            if (splash->isVisible())
                splash->_tick();
            if (onboard->_anim && elapsed_ms >= OUTRO_MS_AT)
                onboard->_anim->setCurrentTime(int(elapsed_ms - OUTRO_MS_AT));
        }
        QImage shot() { return view.grab().toImage().convertToFormat(QImage::Format_RGB32); }
    };

    // The darkened video of the onboarding at rest, where nothing is drawn on it.
    static int rest_level(QSize size)
    {
        Rig rest(size, false);
        rest.onboard->start();
        rest.onboard->_reveal.animation().setCurrentTime(Onboarding::REVEAL_MS);
        rest.onboard->_anim->setCurrentTime(Onboarding::FADE_MS);
        rest.splash->hide();
        return brightness(rest.shot().pixelColor(3, 3));
    }

private slots:
    void the_screen_stays_dark_from_the_intro_to_the_pages_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("900 × 640") << QSize(900, 640);
        QTest::newRow("1280 × 720") << QSize(1280, 720);
    }

    // The intro's black gives way to the darkened video, never to the sharp one between them:
    // the corner of the view (far from the logo and its glow) only brightens, from black to the
    // pages' own background, and never beyond it.
    void the_screen_stays_dark_from_the_intro_to_the_pages()
    {
        QFETCH(QSize, size);
        const int rest = rest_level(size);
        QVERIFY2(rest < 150, qPrintable(QString::number(rest))); // far from the sharp video
        Rig rig(size, true);
        int previous = 0;
        for (qint64 t = 2400; t <= OUTRO_MS_AT + SplashOverlay::OUTRO_MS + 4 * STEP_MS;
             t += STEP_MS) {
            rig.at(t);
            const int level = brightness(rig.shot().pixelColor(3, 3));
            QVERIFY2(level <= rest + 3,
                     qPrintable(
                         QStringLiteral("%1 at %2 ms, the pages' %3").arg(level).arg(t).arg(rest)));
            QVERIFY2(
                level >= previous - 2,
                qPrintable(QStringLiteral("%1 after %2 at %3 ms").arg(level).arg(previous).arg(t)));
            previous = level;
        }
        QVERIFY(rig.splash->isHidden());
        QVERIFY(rig.onboard->isVisible());
        QVERIFY(std::abs(previous - rest) <= 3);
    }

    // A returning user's intro still ends on the sharp video: nothing follows it.
    void without_pages_the_intro_reveals_the_video()
    {
        Rig rig(QSize(900, 640), false);
        rig.at(OUTRO_MS_AT);
        rig.at(OUTRO_MS_AT + SplashOverlay::OUTRO_MS);
        QVERIFY(rig.splash->isHidden());
        QVERIFY(rig.onboard->isHidden());
        QVERIFY(brightness(rig.shot().pixelColor(3, 3)) > 220);
    }

    void the_logo_travels_to_the_welcome_page_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("900 × 640, a larger intro logo") << QSize(900, 640);
        QTest::newRow("1280 × 720") << QSize(1280, 720);
        QTest::newRow("640 × 400, a smaller intro logo") << QSize(640, 400);
    }

    // One logo from the intro's place to the welcome page's, drawn in every sample and never
    // leaping: the intro's logo becomes the page's, at the same place and size, when the intro
    // goes.
    void the_logo_travels_to_the_welcome_page()
    {
        QFETCH(QSize, size);
        Rig rig(size, true);
        // Above the title, which may come as low as the intro logo's lower half.
        const int rows = size.height() / 2 + 40;
        constexpr int LEVEL = 170;
        QRect previous;
        for (qint64 t = 2400; t <= OUTRO_MS_AT + SplashOverlay::OUTRO_MS + 4 * STEP_MS;
             t += STEP_MS) {
            rig.at(t);
            const QRect box = bright_box(rig.shot(), rows, LEVEL);
            QVERIFY2(!box.isEmpty(), qPrintable(QStringLiteral("no logo at %1 ms").arg(t)));
            if (!previous.isNull()) {
                const int moved = std::max({std::abs(box.left() - previous.left()),
                                            std::abs(box.top() - previous.top()),
                                            std::abs(box.right() - previous.right())});
                QVERIFY2(moved <= 3,
                         qPrintable(QStringLiteral("%1 then %2 at %3 ms")
                                        .arg(describe(previous), describe(box))
                                        .arg(t)));
            }
            previous = box;
        }
        // The page's own logo now, where the intro's arrived, and the page's stay begins.
        QVERIFY(rig.splash->isHidden());
        QLabel *logo = rig.onboard->_welcome->_logo;
        QVERIFY(logo->isVisible());
        QVERIFY(rig.onboard->_timer.isActive());
        const QRectF square = rig.onboard->_welcome->logo_square();
        const QPointF centre = rig.onboard->_welcome->mapTo(&rig.view, square.center());
        QVERIFY2(std::abs(previous.center().x() - centre.x()) <= 2
                     && std::abs(previous.center().y() - centre.y()) <= 2,
                 qPrintable(describe(previous)));
    }

    // While the intro's logo is on its way the page shows none of its own and its stay has not
    // begun; the sharp picture is nowhere.
    void the_page_waits_for_the_logo()
    {
        Rig rig(QSize(900, 640), true);
        rig.at(OUTRO_MS_AT);
        QVERIFY(rig.onboard->isVisible());
        QVERIFY(rig.splash->isVisible());
        QCOMPARE(rig.onboard->_reveal.value(), 1.0);
        QVERIFY(!rig.onboard->_welcome->_logo->isVisible());
        QVERIFY(!rig.onboard->_timer.isActive());
        // Above the pages, so that the logo it carries lies over them.
        const QObjectList &siblings = rig.view.children();
        QVERIFY(siblings.indexOf(rig.splash.get()) > siblings.indexOf(rig.onboard.get()));
        rig.at(OUTRO_MS_AT + SplashOverlay::OUTRO_MS);
        QVERIFY(rig.onboard->_welcome->_logo->isVisible());
        QVERIFY(rig.onboard->_timer.isActive());
        QCOMPARE(rig.onboard->_timer.interval(), Onboarding::WELCOME_MS);
    }

    void glide_data()
    {
        QTest::addColumn<double>("into_outro_ms");
        QTest::addColumn<double>("expected");
        QTest::newRow("before the outro") << -100.0 << 0.0;
        QTest::newRow("its beginning") << 0.0 << 0.0;
        QTest::newRow("halfway") << 300.0 << 0.5;
        QTest::newRow("its end") << 600.0 << 1.0;
        QTest::newRow("after") << 900.0 << 1.0;
    }

    void glide()
    {
        QFETCH(double, into_outro_ms);
        QFETCH(double, expected);
        QCOMPARE(splash_glide(3000.0 + into_outro_ms, 3000), expected);
        QCOMPARE(splash_glide(3000.0 + into_outro_ms, std::nullopt), 0.0);
    }

    // From the intro's own square, breathing included, to the target's, through both ends.
    void logo_square_runs_from_its_place_to_the_target()
    {
        const QPointF centre(450, 320);
        const QRectF target(390, 235, 120, 120);
        const double t0 = 3000.0;
        const QRectF own = splash_logo_square(t0, centre, 158, 3000, std::nullopt);
        QCOMPARE(own.center(), centre);
        QVERIFY(std::abs(own.width() - 158 * splash_scale(t0)) < 1e-9);
        QCOMPARE(splash_logo_square(t0, centre, 158, 3000, target), own);
        QCOMPARE(splash_logo_square(t0 + 600, centre, 158, 3000, target), target);
        QCOMPARE(splash_logo_square(t0 + 100, centre, 158, std::nullopt, target),
                 splash_logo_square(t0 + 100, centre, 158, std::nullopt, std::nullopt));
    }
};

QTEST_MAIN(TestIntroHandoff)
#include "test_intro_handoff.moc"
