#pragma once

#include "paint_cache.h"
#include "video/tween.h"

#include <QColor>
#include <QFontMetrics>
#include <QPoint>
#include <QRectF>
#include <QSize>
#include <QTimer>
#include <QWidget>

// A short one-line confirmation in a dark capsule near the bottom of its parent: it fades and
// rises in, stays for a while, then fades and sinks out. It never takes the mouse.
// Child of the video view, raised above its siblings at each message; GUI thread only.
// `_a` is the opacity and slide, 0.0 (gone, 10 pixels lower) to 1.0 (in place); durations in
// milliseconds.
class Toast : public QWidget
{
    Q_OBJECT

public:
    static constexpr int DEFAULT_MS = 1800;
    static constexpr int FADE_IN_MS = 220;
    static constexpr int FADE_OUT_MS = 380;
    static constexpr double VISIBLE_MIN = 0.01; // below this opacity nothing is drawn

    static constexpr double POINT_SIZE = 10.5;
    static constexpr int PAD_X = 44; // added to the text's advance
    static constexpr int PAD_Y = 20; // added to the font's height: the capsule
    static constexpr int SLIDE_ROOM = 12; // below the capsule, for the slide
    static constexpr double SLIDE = 10.0; // how much lower the capsule sits when gone
    static constexpr int BOTTOM_MARGIN = 44; // from the parent's bottom edge
    static inline const QColor FILL {24, 26, 32, 220};
    static inline const QColor OUTLINE {255, 255, 255, 45};

    explicit Toast(QWidget *parent);

    // Shows `text` for `ms` milliseconds, then fades it out. A message arriving while another
    // shows replaces it at once and restarts the wait.
    void show_message(const QString &text, int ms = DEFAULT_MS);
    // Re-centres the toast near its parent's bottom edge; the owner calls it when the parent is
    // resized.
    void reposition();

    const QString &text() const { return _text; }

    // Widget size for `text` measured with `fm`.
    static QSize size_for(const QFontMetrics &fm, const QString &text);
    // Top-left corner in a parent of size `parent` (x rounded down, possibly negative).
    static QPoint position_in(QSize parent, QSize own);
    // The capsule inside a toast of size `own` at animation value `a`.
    static QRectF capsule_rect(QSize own, double a);

    // The animation and the hold, for tests and the widget gallery.
    Tween &fade() { return _a; }
    QTimer &hold_timer() { return _timer; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _text;
    PaintCache _look;
    Tween _a;
    QTimer _timer;
};
