#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QPixmap>
#include <QRectF>
#include <QTimer>
#include <QWidget>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <utility>

class TestIntroHandoff;
class TestSplashOverlay;

// The logo intro that covers the whole video view at every start: black, a white glow, the logo
// growing into place with a slight overshoot, one band of light across it, then a gentle
// breathing until the capture side has answered (or the hold runs out), and a fade that reveals
// the video, or, when a screen that shows the logo follows, a fade that leaves the logo to it.
// Owned by the video view, its parent, whose whole rectangle it covers; the window places it and
// calls start() and signal_ready(). GUI thread only. Times are milliseconds since start(), sizes
// logical pixels; the opacities and eased values below run from 0.0 to 1.0.
class SplashOverlay : public QWidget
{
    Q_OBJECT

public:
    static constexpr int INTRO_MS = 1900; // the breathing starts after it
    static constexpr int MIN_HOLD_MS = 2600; // the outro never begins earlier
    static constexpr int MAX_HOLD_MS = 7000; // nor later, ready or not
    static constexpr int OUTRO_MS = 600;
    static constexpr int TIMER_MS = 16;

    // The logo's edge: a share of the view's shorter side, within bounds.
    static constexpr double LOGO_SHARE = 0.22;
    static constexpr int LOGO_MIN = 110;
    static constexpr int LOGO_MAX = 210;
    static inline const QColor LOGO_TINT {228, 236, 248, 235};

    static constexpr int BLACK_ALPHA = 255; // at fade 1

    static constexpr double APPEAR_MS = 700.0; // the logo's fade-in

    // The glow: a resting level, a burst centred on BURST_AT_MS and a slow shimmer.
    static constexpr double BURST_AT_MS = 950.0;
    static constexpr double BURST_WIDTH_MS = 280.0;
    static constexpr double GLOW_REST = 0.1;
    static constexpr double GLOW_BURST = 0.3;
    static constexpr double GLOW_SHIMMER = 0.03;
    static constexpr double SHIMMER_MS = 420.0; // one radian of the shimmer per this many ms
    static constexpr int GLOW_ALPHA = 230; // at glow 1 and fade 1
    static constexpr double GLOW_RADIUS = 2.0; // in logo sizes

    // The growth with the back ease, then the breathing.
    static constexpr double GROW_FROM = 0.84;
    static constexpr double GROW_BY = 0.16;
    static constexpr double GROW_MS = 1000.0;
    static constexpr double BREATH_DEPTH = 0.012;
    static constexpr double BREATH_MS = 380.0; // one radian of the breathing per this many ms

    // The band of light, in logo sizes: its centre travels from BAND_FROM to
    // BAND_FROM + BAND_TRAVEL, so that it enters and leaves beyond the logo's edges.
    static constexpr double BAND_START_MS = 1000.0;
    static constexpr double BAND_MS = 760.0;
    static constexpr double BAND_FROM = -0.3;
    static constexpr double BAND_TRAVEL = 1.6;
    static constexpr double BAND_HALF_WIDTH = 0.25;

    // `clock_ms` reads milliseconds from any fixed origin; without one the overlay keeps its own
    // elapsed timer. Tests pass a clock that they move by hand.
    explicit SplashOverlay(QWidget *parent, std::function<qint64()> clock_ms = {});

    // Plays the whole run from its beginning; readiness signalled before it does not count.
    void start();
    // The capture side has answered: the outro may begin once MIN_HOLD_MS has passed.
    void signal_ready();
    bool ready() const { return _ready; }

    // Leaves the logo to the screen that follows, which shows it itself once the overlay is gone:
    // through the outro the logo stays opaque and glides from its place to `target()` (the
    // square of that screen's logo in this overlay's coordinates, asked at every paint, so that
    // it follows a resize) and takes that logo's `tint`, while the black and the glow fade as
    // always. Meant for the outro's beginning (see outro_began); holds until the next start().
    void hand_off(std::function<QRectF()> target, QColor tint);

    // Hiding, by the overlay itself or by anyone else, stops the timer.
    void setVisible(bool visible) override;

signals:
    // Once per run, at the tick on which the outro begins, before anything of it is painted.
    void outro_began();
    // Once per run, after the overlay has hidden itself.
    void finished();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    friend class ::TestSplashOverlay;
    friend class ::TestIntroHandoff;

    using LogoKey = std::pair<int, double>; // (logical size, device-pixel ratio)

    qint64 _elapsed_ms() const;
    void _tick();
    // The tinted logo at `size` logical pixels for `ratio`, crossed by the band of light while it
    // sweeps at time `t_ms`.
    QPixmap _logo(int size, double ratio, double t_ms);
    // The logo at `size` and `ratio` in the tint between the overlay's and the next screen's,
    // `glide` of the way (0 to 1).
    QPixmap _handed_logo(int size, double ratio, double glide);

    struct HandOff
    {
        std::function<QRectF()> target;
        QColor tint;
    };

    QElapsedTimer _own_clock;
    std::function<qint64()> _clock;
    qint64 _origin_ms = 0;
    bool _ready = false;
    std::optional<qint64> _outro_at; // elapsed time at which the outro began
    QPixmap _base;
    LogoKey _base_key {0, 0.0}; // matches no real request: the cache starts empty
    std::optional<HandOff> _hand_off;
    QPixmap _plain; // the logo untinted, for the hand-off's changing tint
    LogoKey _plain_key {0, 0.0};
    QTimer _timer;
};

// The exit rule of one tick at `t_ms`: the time at which the outro began (or begins now), or no
// value while the hold goes on. An outro once begun is kept.
std::optional<qint64> splash_outro_start(qint64 t_ms, bool ready, std::optional<qint64> outro_at);
// Whether the outro that began at `outro_at` has run its course by `t_ms`.
bool splash_outro_done(qint64 t_ms, qint64 outro_at);

// The logo's edge in logical pixels for an overlay of `w` × `h`.
int splash_logo_size(int w, int h);

// The opacity of everything the overlay draws: 1 until the outro, then falling linearly to 0.
double splash_fade(double t_ms, std::optional<qint64> outro_at);
// The logo's own fade-in, 0 to 1 over the first APPEAR_MS.
double splash_appear(double t_ms);
// The weight of the glow, 0 to 1, before the fade.
double splash_glow(double t_ms);
// The logo's scale: the growth with its overshoot, then the breathing.
double splash_scale(double t_ms);
// The centre of the band of light in logo sizes, or no value outside its sweep.
std::optional<double> splash_band_centre(double t_ms);
// How far a handed-off logo is on its way, 0 until the outro, then eased in and out to 1 at its
// end: it leaves the breathing and arrives at rest.
double splash_glide(double t_ms, std::optional<qint64> outro_at);
// The square the logo fills at `t_ms` on an overlay centred on `centre` whose logo edge is
// `size`: its own place at its scale, or, when it is handed off to `target`, `glide` of the way
// there.
QRectF splash_logo_square(double t_ms, QPointF centre, int size, std::optional<qint64> outro_at,
                          const std::optional<QRectF> &target);
