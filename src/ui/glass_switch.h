#pragma once

#include "paint_cache.h"
#include "video/tween.h"

#include <QAbstractButton>
#include <QColor>
#include <QRectF>
#include <QSize>

// Geometry and colour of the switch for a knob position t (0.0 off, 1.0 on; the out-back curve
// carries it about 10 % past either end). The track colour stops at its ends while the knob
// overshoots; the knob does not.
QRectF switch_track_rect(QSize widget);
QRectF switch_knob_rect(const QRectF &track, double t);
QColor switch_track_color(double t);

// A toggle switch: a capsule track that turns green and a white knob that slides with a slight
// overshoot, by a click or by setChecked alike. No hover or press feedback.
// Owned by its parent widget. GUI thread only. Logical pixels.
class GlassSwitch : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int WIDTH = 46;
    static constexpr int HEIGHT = 26;
    static constexpr int SLIDE_MS = 260;
    static constexpr double TRACK_INSET = 1.0;
    static constexpr double KNOB_INSET = 3.0; // between the track's edge and the knob
    static constexpr double SHADOW_DY = 1.0;
    static inline const QColor TRACK_OFF {255, 255, 255, 50};
    static inline const QColor SHADOW {0, 0, 0, 50};
    static inline const QColor KNOB {255, 255, 255};

    explicit GlassSwitch(QWidget *parent = nullptr);

    Tween &pos() { return _pos; }

protected:
    // Every change of the checked state passes through one of these two, a click through
    // nextCheckState, setChecked and toggle through checkStateSet, and both run whether or not
    // the switch's signals are blocked (settings are restored with them blocked).
    void checkStateSet() override;
    void nextCheckState() override;
    void paintEvent(QPaintEvent *e) override;

private:
    void _slide_to_state();

    PaintCache _look;
    Tween _pos;
};
