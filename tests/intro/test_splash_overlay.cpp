/*
 * Runs the splash overlay on a clock set by hand and checks its whole life: start, the wait for
 * the ready signal, the fade-out, and the single `finished` signal. The timing rules and animation
 * curves are first tested as plain functions of elapsed milliseconds. The overlay itself is then
 * driven by setting the clock and calling `_tick()`, which advances its state, or by setting the
 * clock and rendering, which shows a moment without advancing anything. Painting is judged by
 * reading pixels and the cached logo pixmap. Times in the tables count from the call to `start()`,
 * not from the clock's zero.
 */
#include "intro/easing.h"
#include "intro/splash_overlay.h"
#include "ui/glass_paint.h"

#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <numbers>

namespace {

// A clock that reads whatever the test last set.
struct HandClock
{
    qint64 now_ms = 0;
    // The returned function captures `this` and reads `now_ms` at each call, so a later change to
    // the field is seen at once. The clock must therefore outlive the overlay that holds the
    // function and must not be moved or copied in between.
    std::function<qint64()> reader()
    {
        return [this] { return now_ms; };
    }
};

// What the overlay shows, rendered alone into a transparent image, so that its own alphas can
// be read.
QImage render(QWidget &w)
{
    QImage img(w.size(), QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so the fill has to come before the drawing or the
    // alphas read later would be meaningless.
    img.fill(Qt::transparent);
    // `DrawChildren` alone leaves out the `DrawWindowBackground` flag; with it the widget's
    // background could be painted under the overlay and hide how transparent the overlay is.
    w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

// Whether the 3 × 3 pixels around (x, y) all have an alpha within lo..hi.
bool alpha_around(const QImage &img, int x, int y, int lo, int hi)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const QPoint at(x + dx, y + dy);
            // A point at the very edge of the image has neighbours outside it and gives false for
            // every range, so border pixels count neither as opaque nor as clear.
            if (!img.rect().contains(at))
                return false;
            const int a = qAlpha(img.pixel(at));
            if (a < lo || a > hi)
                return false;
        }
    return true;
}

// A view that counts the mouse presses and double-clicks that reach it.
class CountingView : public QWidget
{
public:
    int presses = 0;
    int double_clicks = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
    // Without this override, QWidget's own handler would pass a double-click on to
    // `mousePressEvent`, and it would be counted as a press.
    void mouseDoubleClickEvent(QMouseEvent *) override { ++double_clicks; }
};

// The value lies far above the 7000 ms cap, so an overlay that mistook a reading for elapsed time
// would begin its outro at the first tick.
constexpr qint64 ORIGIN_MS = 123456; // the clock's reading at start: elapsed time is relative
constexpr int VIEW_W = 640;
constexpr int VIEW_H = 360; // logo 110, glow radius 220: the corners lie beyond the glow
// Stands for "no such time" in the integer columns. Real times here are zero or more, so -1 cannot
// collide with one, and the tests turn it into an empty optional before comparing.
constexpr int NEVER = -1;

} // namespace

// Qt Test calls each private slot as a test, and a slot whose name ends in `_data` first fills the
// table for its namesake, which then runs once per row. Helpers must stay out of the `private
// slots` section, or they could be taken for tests. A failed check returns from the current
// function, so loops stop at the first bad value.
class TestSplashOverlay : public QObject
{
    Q_OBJECT

private:
    // A started overlay covering a view, its clock at the start's reading.
    struct Rig
    {
        // Members are destroyed in reverse order: the overlay goes first, then its parent view,
        // then the clock its reader points to. With the view declared after the overlay, the view
        // would not yet exist when the overlay's constructor receives it, and it would be
        // destroyed while still the parent.
        HandClock clock;
        QWidget view;
        SplashOverlay splash;
        Rig() : splash(&view, clock.reader())
        {
            // The view gets its size first because the overlay copies its rectangle, and the clock
            // is set before `start()` because the run counts from the reading at that moment.
            view.resize(VIEW_W, VIEW_H);
            splash.setGeometry(view.rect());
            clock.now_ms = ORIGIN_MS;
            splash.start();
        }
        // Moves time only. The overlay's state stays as the last tick left it, which lets a test
        // render a moment at which a tick would already have hidden the overlay.
        void at(qint64 elapsed_ms) { clock.now_ms = ORIGIN_MS + elapsed_ms; }
        void tick_at(qint64 elapsed_ms)
        {
            at(elapsed_ms);
            splash._tick();
        }
    };

    // Returns a reference to the live member, so the value has to be read after the tick under
    // test; the same goes for `timer_of` and `base_of`, while `key_of` returns a copy.
    static std::optional<qint64> &outro_of(SplashOverlay &s) { return s._outro_at; }
    static QTimer &timer_of(SplashOverlay &s) { return s._timer; }
    static std::pair<int, double> key_of(SplashOverlay &s) { return s._base_key; }
    static const QPixmap &base_of(SplashOverlay &s) { return s._base; }
    // Asks for the logo frame of a given time directly, without a paint. The call also fills
    // `_base` and `_base_key`, so tests read those only afterwards.
    static QPixmap logo_of(SplashOverlay &s, int size, double ratio, double t_ms)
    {
        return s._logo(size, ratio, t_ms);
    }

private slots:
    // ---- the easing curves

    void clamp_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("lo");
        QTest::addColumn<double>("hi");
        QTest::addColumn<double>("expected");
        QTest::newRow("inside") << 0.3 << 0.0 << 1.0 << 0.3;
        QTest::newRow("below") << -0.5 << 0.0 << 1.0 << 0.0;
        QTest::newRow("above") << 1.5 << 0.0 << 1.0 << 1.0;
        // The last two rows use the logo's limits: 0.22 of a 360-pixel side is 79.2, raised to
        // 110, and 0.22 of a 1080-pixel side is 237.6, lowered to 210.
        QTest::newRow("logo bounds, below") << 79.2 << 110.0 << 210.0 << 110.0;
        QTest::newRow("logo bounds, above") << 237.6 << 110.0 << 210.0 << 210.0;
    }

    void clamp()
    {
        QFETCH(double, x);
        QFETCH(double, lo);
        QFETCH(double, hi);
        QFETCH(double, expected);
        QCOMPARE(_clamp(x, lo, hi), expected);
    }

    void clamp_defaults_to_the_unit_range()
    {
        QCOMPARE(_clamp(-2.0), 0.0);
        QCOMPARE(_clamp(0.75), 0.75);
        QCOMPARE(_clamp(3.0), 1.0);
    }

    void ease_out_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("expected");
        QTest::newRow("start") << 0.0 << 0.0;
        // The expected values follow 1 - (1 - t)³: for 0.25 that is 1 - 0.421875 = 0.578125, and
        // for 0.5 it is 1 - 0.125 = 0.875. Outside 0..1 the input is held at the nearer end.
        QTest::newRow("quarter") << 0.25 << 0.578125;
        QTest::newRow("half") << 0.5 << 0.875;
        QTest::newRow("end") << 1.0 << 1.0;
        QTest::newRow("before the range") << -0.5 << 0.0;
        QTest::newRow("beyond the range") << 1.5 << 1.0;
    }

    void ease_out()
    {
        QFETCH(double, t);
        QFETCH(double, expected);
        QVERIFY2(std::abs(_ease_out(t) - expected) < 1e-12, qPrintable(QString::number(t)));
    }

    void ease_back_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("expected");
        QTest::newRow("start") << 0.0 << 0.0;
        QTest::newRow("end") << 1.0 << 1.0;
        // Without clamping, a back-easing polynomial runs far away from 0 and 1 outside its range,
        // so both outer rows demand the end values.
        QTest::newRow("before the range") << -1.0 << 0.0;
        QTest::newRow("beyond the range") << 2.0 << 1.0;
    }

    void ease_back()
    {
        QFETCH(double, t);
        QFETCH(double, expected);
        QVERIFY2(std::abs(_ease_back(t) - expected) < 1e-12, qPrintable(QString::number(t)));
    }

    void ease_back_overshoots_by_a_tenth_near_0_58()
    {
        double peak = 0.0;
        double peak_t = 0.0;
        // Searches the curve in steps of 0.001. The strict comparison keeps the first time at
        // which the highest value is reached.
        for (int i = 0; i <= 1000; ++i) {
            const double t = i / 1000.0;
            if (_ease_back(t) > peak) {
                peak = _ease_back(t);
                peak_t = t;
            }
        }
        QVERIFY2(std::abs(peak - 1.100) < 0.0005, qPrintable(QString::number(peak)));
        QVERIFY2(peak_t > 0.57 && peak_t < 0.59, qPrintable(QString::number(peak_t)));
    }

    // ---- the exit rule

    void exit_rule_data()
    {
        // Each row passes the state before a tick and the state expected after it. The casts to
        // `qint64` matter: a table cell must have exactly the type its column was declared with,
        // and a bare literal would be an int.
        QTest::addColumn<qint64>("t");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<qint64>("outro_before"); // NEVER: not begun
        QTest::addColumn<qint64>("outro_after");

        QTest::newRow("ready, too early") << qint64(2599) << true << qint64(NEVER) << qint64(NEVER);
        QTest::newRow("ready, at 2600") << qint64(2600) << true << qint64(NEVER) << qint64(2600);
        QTest::newRow("ready, later") << qint64(4016) << true << qint64(NEVER) << qint64(4016);
        QTest::newRow("not ready at 2600")
            << qint64(2600) << false << qint64(NEVER) << qint64(NEVER);
        QTest::newRow("not ready, just before the cap")
            << qint64(6999) << false << qint64(NEVER) << qint64(NEVER);
        QTest::newRow("not ready, at the cap")
            << qint64(7000) << false << qint64(NEVER) << qint64(7000);
        QTest::newRow("ready, past the cap")
            << qint64(7300) << true << qint64(NEVER) << qint64(7300);
        // Once the outro has a start time, later calls return it unchanged, even when the current
        // time would satisfy the rule again. Otherwise the fade would restart at each tick and
        // never end.
        QTest::newRow("begun: kept") << qint64(3000) << true << qint64(2608) << qint64(2608);
        QTest::newRow("begun, not ready: kept")
            << qint64(7500) << false << qint64(7008) << qint64(7008);
    }

    void exit_rule()
    {
        QFETCH(qint64, t);
        QFETCH(bool, ready);
        QFETCH(qint64, outro_before);
        QFETCH(qint64, outro_after);
        const auto before = outro_before == NEVER ? std::nullopt : std::optional(outro_before);
        const auto after = outro_after == NEVER ? std::nullopt : std::optional(outro_after);
        QCOMPARE(splash_outro_start(t, ready, before), after);
    }

    void outro_end_data()
    {
        QTest::addColumn<qint64>("t");
        QTest::addColumn<bool>("done");
        QTest::newRow("just begun") << qint64(2600) << false;
        // The outro begins at 2600 and lasts 600 ms with its end included: 3199 - 2600 = 599 is
        // not done, 3200 - 2600 = 600 is.
        QTest::newRow("one ms short") << qint64(3199) << false;
        QTest::newRow("600 ms in") << qint64(3200) << true;
        QTest::newRow("later") << qint64(3500) << true;
    }

    void outro_end()
    {
        QFETCH(qint64, t);
        QFETCH(bool, done);
        QCOMPARE(splash_outro_done(t, 2600), done);
    }

    // A whole run, ticked as the 16 ms timer would (or at another pace where a tick must land
    // exactly on a limit); `ready_at` is when the capture side answers, between two ticks or
    // just before the tick of that time.
    void run_data()
    {
        QTest::addColumn<int>("step_ms");
        QTest::addColumn<int>("ready_at");
        QTest::addColumn<int>("outro_at");
        QTest::addColumn<int>("gone_at");

        // The outro starts at a tick, not at the limit itself. With 16 ms steps the first tick at
        // or after 2600 is 163 × 16 = 2608; the end is due at 3208, and the first tick to reach
        // that is 201 × 16 = 3216.
        QTest::newRow("ready early") << 16 << 500 << 2608 << 3216;
        QTest::newRow("ready early, a tick on 2600") << 20 << 500 << 2600 << 3200;
        QTest::newRow("ready early, late ticks") << 17 << 0 << 2601 << 3213;
        QTest::newRow("ready 1 ms before 2600") << 20 << 2599 << 2600 << 3200;
        QTest::newRow("ready at 2600, before its tick") << 20 << 2600 << 2600 << 3200;
        QTest::newRow("ready 1 ms after 2600") << 20 << 2601 << 2620 << 3220;
        QTest::newRow("ready at 4000, between ticks") << 16 << 4008 << 4016 << 4624;
        // Here `gone_at` is a limit and not a tick: 4600 is no multiple of 16. The tick at 4592 is
        // 592 ms into the outro and must still show the overlay; the next one, at 4608, must find
        // it gone.
        QTest::newRow("ready at 4000, before its tick") << 16 << 4000 << 4000 << 4600;
        QTest::newRow("never ready") << 16 << NEVER << 7008 << 7616;
        QTest::newRow("never ready, a tick on 7000") << 20 << NEVER << 7000 << 7600;
        // The cap has already begun the outro at 7000, so the answer at 7300 must not move it.
        QTest::newRow("ready after the cap") << 20 << 7300 << 7000 << 7600;
    }

    void run()
    {
        QFETCH(int, step_ms);
        QFETCH(int, ready_at);
        QFETCH(int, outro_at);
        QFETCH(int, gone_at);

        Rig rig;
        QSignalSpy finished(&rig.splash, &SplashOverlay::finished);
        bool answered = false;
        // Runs on to 10000 although the latest row is gone by 7616, so that more than two seconds
        // of further ticks prove that the overlay stays hidden and `finished` is not emitted
        // again.
        for (int t = step_ms; t <= 10000; t += step_ms) {
            if (ready_at != NEVER && !answered && ready_at <= t) {
                // The answer is given at its own time, between the previous tick and this one. It
                // does not begin the outro by itself: an answer at 2601 takes effect at the 2620
                // tick in the 20 ms rows.
                rig.at(ready_at);
                rig.splash.signal_ready();
                answered = true;
            }
            rig.tick_at(t);
            if (t < outro_at)
                QVERIFY2(!outro_of(rig.splash), qPrintable(QString::number(t)));
            else
                QCOMPARE(outro_of(rig.splash), std::optional<qint64>(outro_at));
            if (t < gone_at) {
                // The view is never shown, so `isVisible()` would be false throughout;
                // `isHidden()` tells whether the overlay itself was hidden.
                QVERIFY2(!rig.splash.isHidden(), qPrintable(QString::number(t)));
                QVERIFY(timer_of(rig.splash).isActive());
                QCOMPARE(finished.count(), 0);
            } else {
                QVERIFY2(rig.splash.isHidden(), qPrintable(QString::number(t)));
                QVERIFY(!timer_of(rig.splash).isActive());
                QCOMPARE(finished.count(), 1); // and no second time on later ticks
            }
        }
    }

    void ready_before_start_does_not_count()
    {
        HandClock clock;
        QWidget view;
        SplashOverlay splash(&view, clock.reader());
        clock.now_ms = ORIGIN_MS;
        // `start()` forgets an answer given earlier, so this run ends only through the cap. Its
        // ticks are multiples of 16: 6992 is still too early and 7008 is the first past 7000.
        splash.signal_ready();
        splash.start();
        for (int t = 16; t <= 7008; t += 16) {
            clock.now_ms = ORIGIN_MS + t;
            splash._tick();
            if (t < 7000)
                QVERIFY2(!splash._outro_at, qPrintable(QString::number(t)));
        }
        QCOMPARE(splash._outro_at, std::optional<qint64>(7008));
    }

    void a_second_start_replays_the_run()
    {
        Rig rig;
        QSignalSpy finished(&rig.splash, &SplashOverlay::finished);
        rig.splash.signal_ready();
        rig.tick_at(2600);
        rig.tick_at(3200);
        QCOMPARE(finished.count(), 1);
        QVERIFY(rig.splash.isHidden());

        // The second run starts long after the first, so a start time or outro left over from the
        // first would begin or end the outro at the wrong tick.
        const qint64 second = ORIGIN_MS + 50000;
        rig.clock.now_ms = second;
        rig.splash.start();
        QVERIFY(!rig.splash.isHidden());
        QVERIFY(timer_of(rig.splash).isActive());
        QVERIFY(!outro_of(rig.splash));

        // The earlier answer is forgotten and the new run counts from its own start.
        rig.clock.now_ms = second + 2600;
        // At 2600 ms a remembered answer would begin the outro at once; that it stays empty shows
        // the ready state was reset.
        rig.splash._tick();
        QVERIFY(!outro_of(rig.splash));
        rig.clock.now_ms = second + 7000;
        rig.splash._tick();
        QCOMPARE(outro_of(rig.splash), std::optional<qint64>(7000));
        rig.clock.now_ms = second + 7600;
        rig.splash._tick();
        QCOMPARE(finished.count(), 2);
    }

    void hidden_until_started_and_the_timer_only_while_shown()
    {
        HandClock clock;
        QWidget view;
        SplashOverlay splash(&view, clock.reader());
        QVERIFY(splash.isHidden());
        QVERIFY(!splash._timer.isActive());

        splash.start();
        QVERIFY(!splash.isHidden());
        QVERIFY(splash._timer.isActive());
        QCOMPARE(splash._timer.interval(), 16);

        // Hidden by someone else: the timer stops, and a late tick neither ends the run
        // nor brings the overlay back.
        QSignalSpy finished(&splash, &SplashOverlay::finished);
        splash.hide();
        QVERIFY(!splash._timer.isActive());
        // Nine seconds is past the cap, so a tick that ignored the hidden state would begin the
        // outro. A second tick follows in case the first had only begun it.
        clock.now_ms = 9000;
        splash._tick();
        splash._tick();
        QCOMPARE(finished.count(), 0);
        QVERIFY(splash.isHidden());
        QVERIFY(!splash._outro_at);
    }

    void raised_above_its_siblings_on_start()
    {
        HandClock clock;
        QWidget view;
        SplashOverlay splash(&view, clock.reader());
        QWidget later(&view); // created after the overlay, hence above it
        // Qt keeps child widgets in stacking order with the topmost last, so the end of
        // `children()` shows which one is on top, before and after the start.
        QCOMPARE(view.children().last(), &later);
        splash.start();
        QCOMPARE(view.children().last(), &splash);
    }

    // The real timer drives the run: a clock that moves 250 ms per reading ends it in a few
    // dozen ticks.
    void the_timer_drives_the_run()
    {
        qint64 now = 0;
        QWidget view;
        // No ready signal is given, so the cap has to end the run: 28 steps of 250 ms make 7000,
        // and three more cover the 600 ms fade. Waiting on the spy runs the event loop, without
        // which the timer could not fire.
        SplashOverlay splash(&view, [&now] { return now += 250; });
        QSignalSpy finished(&splash, &SplashOverlay::finished);
        splash.start();
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.count(), 1);
        QVERIFY(splash.isHidden());
        QVERIFY(!splash._timer.isActive());
    }

    // ---- the animated values

    void logo_size_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("size");
        QTest::newRow("small view") << 640 << 360 << 110;
        QTest::newRow("shorter side 499") << 800 << 499 << 110;
        QTest::newRow("width is the shorter side") << 499 << 800 << 110;
        QTest::newRow("tiny") << 10 << 10 << 110;
        QTest::newRow("1000 x 600") << 1000 << 600 << 132;
        // The size is 0.22 of the shorter side, held within 110..210 and cut to a whole number:
        // 525 gives 115.5 and so 115, 954 gives 209.88 and so 209. Rounding would fail both rows.
        QTest::newRow("115.5 truncates") << 1000 << 525 << 115;
        QTest::newRow("1280 x 720") << 1280 << 720 << 158;
        QTest::newRow("shorter side 954") << 2000 << 954 << 209;
        QTest::newRow("shorter side 955") << 955 << 2000 << 210;
        QTest::newRow("4K") << 3840 << 2160 << 210;
    }

    void logo_size()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(int, size);
        QCOMPARE(splash_logo_size(w, h), size);
    }

    void fade_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<int>("outro_at");
        QTest::addColumn<double>("fade");
        QTest::newRow("hold") << 5000.0 << NEVER << 1.0;
        QTest::newRow("outro begins") << 2600.0 << 2600 << 1.0;
        // The fade is linear over 600 ms: 150 ms in, it is 1 - 150 / 600 = 0.75. It stays at 0
        // afterwards, so a late paint cannot get a negative alpha.
        QTest::newRow("a quarter in") << 2750.0 << 2600 << 0.75;
        QTest::newRow("halfway") << 2900.0 << 2600 << 0.5;
        QTest::newRow("end") << 3200.0 << 2600 << 0.0;
        QTest::newRow("beyond the end") << 4000.0 << 2600 << 0.0;
    }

    void fade()
    {
        QFETCH(double, t);
        QFETCH(int, outro_at);
        QFETCH(double, fade);
        const auto outro = outro_at == NEVER ? std::nullopt : std::optional<qint64>(outro_at);
        QVERIFY2(std::abs(splash_fade(t, outro) - fade) < 1e-12,
                 qPrintable(QString::number(splash_fade(t, outro))));
    }

    void the_logo_grows_with_an_overshoot_then_breathes()
    {
        QCOMPARE(splash_scale(0.0), 0.84);
        double peak = 0.0;
        double peak_t = 0.0;
        // The scale rises from 0.84 to 1 along the back easing, so the easing's peak of 1.1
        // appears as 0.84 + 0.16 × 1.1 = 1.016, near 580 ms.
        for (int t = 0; t <= 1000; ++t)
            if (splash_scale(t) > peak) {
                peak = splash_scale(t);
                peak_t = t;
            }
        QVERIFY2(std::abs(peak - 1.016) < 0.0005, qPrintable(QString::number(peak)));
        QVERIFY2(peak_t >= 570 && peak_t <= 590, qPrintable(QString::number(peak_t)));
        for (int t = 1000; t <= 1900; t += 50)
            QVERIFY2(std::abs(splash_scale(t) - 1.0) < 1e-12, qPrintable(QString::number(t)));

        // From 1900 ms on the scale is a sine of (t - 1900) / 380 with height 0.012, and a quarter
        // of its period is about 597 ms. The checks fall on the crest, the trough and the return
        // to 1. Starting the sine at zero avoids a jump in size.
        const double quarter = 380.0 * std::numbers::pi / 2.0;
        QVERIFY(std::abs(splash_scale(1900.0 + quarter) - 1.012) < 1e-9);
        QVERIFY(std::abs(splash_scale(1900.0 + 3.0 * quarter) - 0.988) < 1e-9);
        QVERIFY(std::abs(splash_scale(1900.0 + 4.0 * quarter) - 1.0) < 1e-9);
    }

    void the_glow_swells_around_950_then_rests()
    {
        QCOMPARE(splash_glow(0.0), 0.0);
        int peak = 0;
        int peak_t = 0;
        for (int t = 0; t <= 3000; ++t) {
            // Compared as the whole-number alpha, so several neighbouring milliseconds share the
            // peak of 97; `peak_t` is the first of them.
            const int alpha = int(SplashOverlay::GLOW_ALPHA * splash_glow(t));
            if (alpha > peak) {
                peak = alpha;
                peak_t = t;
            }
        }
        QCOMPARE(peak, 97);
        QVERIFY2(peak_t > 900 && peak_t < 1000, qPrintable(QString::number(peak_t)));

        double low = 1.0;
        double high = 0.0;
        // At rest the glow swings between 0.07 and 0.13. Samples every 5 ms over seven seconds
        // come close to both extremes without having to hit them, hence the slightly open bounds.
        for (int t = 3000; t <= 10000; t += 5) {
            low = std::min(low, splash_glow(t));
            high = std::max(high, splash_glow(t));
        }
        QVERIFY2(low > 0.0699 && low < 0.071, qPrintable(QString::number(low)));
        QVERIFY2(high > 0.129 && high < 0.1301, qPrintable(QString::number(high)));
    }

    void band_centre_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<bool>("sweeping");
        QTest::addColumn<double>("centre");
        QTest::newRow("before") << 500.0 << false << 0.0;
        QTest::newRow("at 1000") << 1000.0 << false << 0.0;
        QTest::newRow("enters beyond the left edge") << 1000.5 << true << -0.3;
        // The centre moves from -0.3 to 1.3 logo widths with the ease-out curve over 760 ms. To
        // reach 0.5 the curve must be at one half, so 1 - (1 - u)³ = 0.5 is solved for u, giving
        // about 1156.8 ms. At half the time the curve is at 0.875, hence -0.3 + 1.6 × 0.875 = 1.1.
        QTest::newRow("mid-logo") << 1000.0 + 760.0 * (1.0 - std::cbrt(0.5)) << true << 0.5;
        QTest::newRow("half the sweep") << 1380.0 << true << 1.1;
        QTest::newRow("leaves beyond the right edge") << 1759.5 << true << 1.3;
        QTest::newRow("at 1760") << 1760.0 << false << 0.0;
        QTest::newRow("after") << 3000.0 << false << 0.0;
    }

    void band_centre()
    {
        QFETCH(double, t);
        QFETCH(bool, sweeping);
        QFETCH(double, centre);
        const std::optional<double> c = splash_band_centre(t);
        // Both limits, 1000 and 1760, lie outside the sweep. Presence is compared first, so the
        // centre is read only when there is one.
        QCOMPARE(c.has_value(), sweeping);
        if (sweeping)
            QVERIFY2(std::abs(*c - centre) < 0.005, qPrintable(QString::number(*c)));
    }

    // ---- painting

    void opaque_black_at_the_start()
    {
        Rig rig;
        // No time has passed since the start: the glow is 0 and the logo must not show yet, so
        // every pixel has to be pure opaque black.
        const QImage img = render(rig.splash);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) != qRgba(0, 0, 0, 255))
                    QFAIL(qPrintable(QStringLiteral("pixel %1, %2").arg(x).arg(y)));
    }

    void the_outro_fades_the_black_data()
    {
        QTest::addColumn<int>("into_outro_ms");
        QTest::addColumn<int>("alpha");
        QTest::newRow("begins") << 0 << 255;
        // The alpha is 255 times the fade, cut to a whole number: 0.75 gives 191.25 and so 191,
        // 0.5 gives 127.5 and so 127.
        QTest::newRow("a quarter in") << 150 << 191;
        QTest::newRow("halfway") << 300 << 127;
        QTest::newRow("three quarters in") << 450 << 63;
        QTest::newRow("end") << 600 << 0;
    }

    void the_outro_fades_the_black()
    {
        QFETCH(int, into_outro_ms);
        QFETCH(int, alpha);
        Rig rig;
        rig.splash.signal_ready();
        rig.tick_at(2600);
        QCOMPARE(outro_of(rig.splash), std::optional<qint64>(2600));
        // Moves the clock without a tick. In the last row a tick would find the outro done and
        // hide the overlay, while the paint at exactly 600 ms is what is wanted.
        rig.at(2600 + into_outro_ms);
        const QImage img = render(rig.splash);
        // The corners are about 367 pixels from the centre, well outside the glow's 220, so they
        // show the black layer alone.
        const QPoint corners[]
            = {{0, 0}, {VIEW_W - 1, 0}, {0, VIEW_H - 1}, {VIEW_W - 1, VIEW_H - 1}};
        for (const QPoint &c : corners) {
            QCOMPARE(qAlpha(img.pixel(c)), alpha);
            // A fully transparent pixel has no meaningful colour, so the colour is checked only
            // while some alpha remains.
            if (alpha > 0)
                QCOMPARE(qRgb(qRed(img.pixel(c)), qGreen(img.pixel(c)), qBlue(img.pixel(c))),
                         qRgb(0, 0, 0));
        }
    }

    // The glow and the logo fade with the black: at the outro's end nothing is left to see.
    void nothing_shows_at_the_end_of_the_outro()
    {
        Rig rig;
        rig.tick_at(7000);
        QCOMPARE(outro_of(rig.splash), std::optional<qint64>(7000));
        rig.at(7000 + 600);
        const QImage img = render(rig.splash);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qAlpha(img.pixel(x, y)) != 0)
                    QFAIL(qPrintable(QStringLiteral("pixel %1, %2").arg(x).arg(y)));
    }

    // At 1900 ms the logo has fully appeared at scale 1 and the band has passed: where the tinted
    // logo is opaque the overlay shows its bluish white, where it is transparent only the dim glow.
    void the_logo_is_drawn_after_the_intro()
    {
        Rig rig;
        // The comparison below pairs one logo pixel with one rendered pixel, which holds only at a
        // device pixel ratio of 1.
        QCOMPARE(rig.splash.devicePixelRatioF(), 1.0);
        const int size = splash_logo_size(VIEW_W, VIEW_H);
        const QImage logo = logo_pixmap(size, SplashOverlay::LOGO_TINT, 1.0).toImage();
        QCOMPARE(logo.size(), QSize(size, size));
        // The logo is centred: in the 640 × 360 view its 110-pixel square starts at (265, 125).
        const QPoint corner(VIEW_W / 2 - size / 2, VIEW_H / 2 - size / 2);

        rig.at(0);
        const QImage start = render(rig.splash);
        rig.at(1900);
        const QImage img = render(rig.splash);

        int opaque = 0;
        int clear = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const QRgb at_start = start.pixel(corner + QPoint(x, y));
                const QRgb shown = img.pixel(corner + QPoint(x, y));
                // Only pixels whose whole neighbourhood is opaque, or wholly clear, are judged.
                // The smoothed edges between them mix logo and background and fit neither rule.
                if (alpha_around(logo, x, y, 230, 255)) {
                    ++opaque;
                    QCOMPARE(qGray(at_start), 0);
                    QVERIFY2(qRed(shown) > 190 && qBlue(shown) > qRed(shown),
                             qPrintable(QStringLiteral("%1, %2").arg(x).arg(y)));
                } else if (alpha_around(logo, x, y, 0, 0)) {
                    ++clear;
                    QVERIFY2(qGray(shown) < 60, qPrintable(QStringLiteral("%1, %2").arg(x).arg(y)));
                }
            }
        // Keeps the test from passing on an empty logo: more than 1210 of the 12100 pixels must
        // have been checked as opaque.
        QVERIFY(opaque > size * size / 10);
        QVERIFY(clear > 0);
    }

    // Halfway into its growth the logo is visibly smaller than at rest.
    void the_logo_grows()
    {
        // Measures from the first to the last column with a pixel whose red exceeds 60, so gaps
        // inside the logo do not matter. If nothing is lit the result is negative, 1 - 1 - 640 =
        // -640, which fails the ratio check.
        const auto lit_width = [](const QImage &img) {
            int left = img.width();
            int right = -1;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    if (qRed(img.pixel(x, y)) > 60) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
            return right - left + 1;
        };
        Rig rig;
        rig.at(100);
        const int small = lit_width(render(rig.splash));
        rig.at(1900);
        const int full = lit_width(render(rig.splash));
        const double expected = splash_scale(100) / splash_scale(1900);
        // Widths are whole pixels, so the ratio can only be approximate; 0.03 allows for about
        // three pixels on a 110-pixel logo.
        QVERIFY2(std::abs(double(small) / full - expected) < 0.03,
                 qPrintable(QStringLiteral("%1 / %2").arg(small).arg(full)));
    }

    // With the band's centre at mid-logo, the logo's middle column turns white while the parts
    // beyond the band keep the tint, and every pixel keeps the logo's alpha.
    void the_band_whitens_only_the_logo()
    {
        Rig rig;
        const int size = 110;
        const double t = 1000.0 + 760.0 * (1.0 - std::cbrt(0.5));
        // Read unpremultiplied, so that a whitened pixel reads white whatever its alpha.
        const QImage frame
            = logo_of(rig.splash, size, 1.0, t).toImage().convertToFormat(QImage::Format_ARGB32);
        // Has to follow the `logo_of` call above, which builds the base pixmap for this size.
        const QImage base = base_of(rig.splash).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(frame.size(), base.size());

        int whitened = 0;
        int kept = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const QRgb f = frame.pixel(x, y);
                const QRgb b = base.pixel(x, y);
                // Allows one step of difference, since converting to and from premultiplied colour
                // rounds.
                QVERIFY2(std::abs(qAlpha(f) - qAlpha(b)) <= 1,
                         qPrintable(QStringLiteral("%1, %2").arg(x).arg(y)));
                // At low alpha the colour recovered from premultiplied values becomes coarse, so
                // only nearly opaque pixels are compared by colour.
                if (qAlpha(b) < 200)
                    continue;
                // The middle of 110 columns lies between columns 54 and 55, so distances are
                // doubled to stay whole: both give 1 and are the only ones within 2. Beyond 55 + 4
                // = 59 lie columns 0 to 24 and 85 to 109, which must keep the tint. The columns
                // between are left unchecked because the band fades there.
                const int from_middle = std::abs(2 * x + 1 - size); // in half pixels
                if (from_middle <= 2) {
                    ++whitened;
                    QVERIFY2(qRed(f) >= 250 && qGreen(f) >= 250 && qBlue(f) >= 250,
                             qPrintable(QStringLiteral("%1, %2").arg(x).arg(y)));
                } else if (from_middle > size / 2 + 4) {
                    ++kept;
                    QVERIFY2(std::abs(qRed(f) - qRed(b)) <= 1 && std::abs(qBlue(f) - qBlue(b)) <= 1,
                             qPrintable(QStringLiteral("%1, %2").arg(x).arg(y)));
                }
            }
        QVERIFY(whitened > 0);
        QVERIFY(kept > 0);
    }

    void the_band_only_during_its_sweep_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<bool>("band");
        QTest::newRow("start") << 0.0 << false;
        QTest::newRow("at 1000") << 1000.0 << false;
        QTest::newRow("entering") << 1001.0 << true;
        QTest::newRow("halfway") << 1380.0 << true;
        QTest::newRow("leaving") << 1759.0 << true;
        QTest::newRow("at 1760") << 1760.0 << false;
        QTest::newRow("breathing") << 3000.0 << false;
    }

    void the_band_only_during_its_sweep()
    {
        QFETCH(double, t);
        QFETCH(bool, band);
        Rig rig;
        const QPixmap logo = logo_of(rig.splash, 158, 1.0, t);
        // Equal cache keys mean that both pixmaps share the same data: outside the sweep the
        // cached base itself is returned, while during it a separate frame is made and the base
        // stays untouched.
        QCOMPARE(logo.cacheKey() != base_of(rig.splash).cacheKey(), band);
    }

    void band_frame_size_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("edge");
        QTest::newRow("plain") << 110 << 1.0 << 110;
        QTest::newRow("double") << 110 << 2.0 << 220;
        // Halves go to the even neighbour: 111 × 1.5 = 166.5 becomes 166, 158 × 1.25 = 197.5
        // becomes 198, and 210 × 1.25 = 262.5 becomes 262. The base and the band frame must round
        // alike, or the band would not line up with the logo.
        QTest::newRow("166.5 goes to 166") << 111 << 1.5 << 166;
        QTest::newRow("197.5 goes to 198") << 158 << 1.25 << 198;
        QTest::newRow("largest") << 210 << 1.25 << 262;
    }

    void band_frame_size()
    {
        QFETCH(int, size);
        QFETCH(double, ratio);
        QFETCH(int, edge);
        Rig rig;
        const QPixmap frame = logo_of(rig.splash, size, ratio, 1380.0);
        QCOMPARE(frame.size(), QSize(edge, edge));
        QCOMPARE(frame.devicePixelRatio(), ratio);
        QCOMPARE(base_of(rig.splash).size(), QSize(edge, edge));
    }

    void logo_cache_data()
    {
        QTest::addColumn<int>("size1");
        QTest::addColumn<double>("ratio1");
        QTest::addColumn<int>("size2");
        QTest::addColumn<double>("ratio2");
        QTest::addColumn<bool>("rebuilt");
        QTest::newRow("same") << 158 << 1.0 << 158 << 1.0 << false;
        QTest::newRow("same, fractional ratio") << 132 << 1.25 << 132 << 1.25 << false;
        QTest::newRow("new size") << 158 << 1.0 << 132 << 1.0 << true;
        QTest::newRow("new ratio") << 158 << 1.0 << 158 << 2.0 << true;
        QTest::newRow("both") << 110 << 1.5 << 210 << 1.0 << true;
    }

    void logo_cache()
    {
        QFETCH(int, size1);
        QFETCH(double, ratio1);
        QFETCH(int, size2);
        QFETCH(double, ratio2);
        QFETCH(bool, rebuilt);
        Rig rig;
        logo_of(rig.splash, size1, ratio1, 0.0);
        QCOMPARE(key_of(rig.splash), std::make_pair(size1, ratio1));
        // The cache key is saved before the second call, because `base_of` refers to the live
        // member and would then show the new pixmap.
        const qint64 first = base_of(rig.splash).cacheKey();
        logo_of(rig.splash, size2, ratio2, 0.0);
        QCOMPARE(key_of(rig.splash), std::make_pair(size2, ratio2));
        // The cache holds one pixmap, keyed by size and ratio together; a change in either
        // replaces it, and a repeat of the same pair must leave it as it is.
        QCOMPARE(base_of(rig.splash).cacheKey() != first, rebuilt);
        QCOMPARE(base_of(rig.splash).devicePixelRatio(), ratio2);
        QCOMPARE(base_of(rig.splash).width(), logo_pixel_edge(size2, ratio2));
    }

    void painting_keeps_the_logo_until_the_view_resizes()
    {
        Rig rig;
        rig.at(2000);
        const double ratio = rig.splash.devicePixelRatioF();
        render(rig.splash);
        QCOMPARE(key_of(rig.splash), std::make_pair(110, ratio));
        const qint64 first = base_of(rig.splash).cacheKey();
        // Both times are in the breathing phase with different scales, so an unchanged key shows
        // that the breathing stretches the cached pixmap and does not rebuild it.
        rig.at(2500);
        render(rig.splash);
        QCOMPARE(base_of(rig.splash).cacheKey(), first);

        // The new shorter side of 720 gives 158.4 and so a logo of 158, which no longer matches
        // the cached 110.
        rig.splash.resize(1280, 720);
        render(rig.splash);
        QCOMPARE(key_of(rig.splash), std::make_pair(158, ratio));
        QVERIFY(base_of(rig.splash).cacheKey() != first);
    }

    // ---- the mouse

    void presses_are_swallowed_data()
    {
        QTest::addColumn<bool>("double_click");
        QTest::newRow("press") << false;
        QTest::newRow("double-click") << true;
    }

    void presses_are_swallowed()
    {
        QFETCH(bool, double_click);
        HandClock clock;
        CountingView view;
        view.resize(VIEW_W, VIEW_H);
        const auto click = [&](QWidget *target) {
            if (double_click)
                QTest::mouseDClick(target, Qt::LeftButton, {}, target->rect().center());
            else
                QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        };

        // A plain child passes what it does not handle on to the view.
        auto *plain = new QWidget(&view);
        plain->setGeometry(view.rect());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        click(plain);
        QVERIFY((double_click ? view.double_clicks : view.presses) > 0);
        delete plain;

        // The control clicks have raised the counters, so they are cleared before the overlay is
        // tried.
        view.presses = 0;
        view.double_clicks = 0;
        SplashOverlay splash(&view, clock.reader());
        splash.setGeometry(view.rect());
        // The clock stays at 0, so although the real timer may tick during the click, no time
        // passes and the run cannot end by itself. A hidden overlay or a `finished` signal could
        // then only come from the click.
        splash.start();
        QSignalSpy finished(&splash, &SplashOverlay::finished);
        click(&splash);
        QCOMPARE(view.presses, 0);
        QCOMPARE(view.double_clicks, 0);
        QVERIFY(!splash.isHidden());
        QCOMPARE(finished.count(), 0);
    }
};

// Supplies a `main` with a QApplication, which widgets and pixmaps need. The class with `Q_OBJECT`
// is defined in a .cpp file, so the moc output has to be included after it.
QTEST_MAIN(TestSplashOverlay)
#include "test_splash_overlay.moc"
