#pragma once

#include "video/tween.h"

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QWidget>

// Where the no-signal screen draws in a view of `w` × `h` logical pixels.
struct NoSignalLayout
{
    int logo_size; // edge of the square logo
    QPointF logo_pos; // its top-left corner
    QRectF title_band; // full width; the title is centred in it
    QRectF hint_band;
};
NoSignalLayout no_signal_layout(int w, int h);

// What covers the video view while no signal arrives: the white logo a little above the middle,
// a bold title and a hint line, faded in and out over whatever the view shows. It never takes
// the mouse, so clicks and double-clicks reach the view beneath.
// Child of the video view, which sets its geometry to the view's whole rectangle; GUI thread
// only. `_alpha` is the opacity, 0.0 to 1.0; the widget hides itself once faded out.
class NoSignalScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr int FADE_IN_MS = 400;
    static constexpr int FADE_OUT_MS = 300;
    static constexpr double VISIBLE_MIN = 0.01; // below this opacity nothing is drawn

    static constexpr int LOGO_MIN = 72;
    static constexpr int LOGO_MAX = 170;
    static constexpr double LOGO_SCALE = 0.22; // of the view's shorter side
    static constexpr double LOGO_RAISE = 0.55; // logo top = middle - this × size
    static inline const QColor LOGO_TINT {255, 255, 255, 235};
    static constexpr int TITLE_GAP = 12; // from the logo's bottom to the title band
    static constexpr int TITLE_H = 28;
    static constexpr double TITLE_POINTS = 15.0;
    static inline const QColor TITLE_COLOR {255, 255, 255, 235};
    static constexpr int HINT_GAP = 46; // from the logo's bottom to the hint band
    static constexpr int HINT_H = 22;
    static constexpr double HINT_POINTS = 10.0;
    static inline const QColor HINT_COLOR {255, 255, 255, 140};

    static inline const QString TITLE = QStringLiteral("Aucun signal vidéo");
    static inline const QString HINT
        = QStringLiteral("Branchez la carte, ou choisissez « Mode démo » dans le panneau (Tab)");

    explicit NoSignalScreen(QWidget *parent = nullptr);

    // Fades the screen in (showing it first if needed) or out, from the current opacity.
    void set_active(bool on);
    bool active() const { return _on; }

    // The opacity, for tests and the widget gallery.
    Tween &alpha() { return _alpha; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _step();

    // The tinted logo is scaled anew only when its size or the screen's ratio changes, not at
    // every step of a fade.
    const QPixmap &_logo(int size);

    bool _on = false;
    Tween _alpha;
    QPixmap _logo_cache;
    int _logo_cache_size = 0;
    double _logo_cache_dpr = 0.0;
};
