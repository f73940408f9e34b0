#pragma once

#include "paint_cache.h"
#include "video/tween.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

// A short confirmation in a dark capsule near the bottom of its parent: it fades and rises in,
// stays for a while, then fades and sinks out. It never takes the mouse. It keeps within its
// parent and clear of an area the owner names (the open panel): a longer message wraps, a word
// longer than a line (a folder's path) breaks within itself, and past MAX_LINES the last line is
// shortened in the middle.
// Child of the video view, raised above its siblings at each message; GUI thread only.
// `_a` is the opacity and slide, 0.0 (gone, 10 pixels lower) to 1.0 (in place); durations in
// milliseconds, sizes in logical pixels.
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
    static constexpr int SIDE_MARGIN = 16; // from the parent's sides and the area kept clear
    static constexpr int MAX_W = 560; // the widest capsule, whatever the room
    static constexpr int MAX_LINES = 3;
    static inline const QColor FILL {24, 26, 32, 220};
    static inline const QColor OUTLINE {255, 255, 255, 45};

    explicit Toast(QWidget *parent);

    // Shows `text` for `ms` milliseconds, then fades it out. A message arriving while another
    // shows replaces it at once and restarts the wait.
    void show_message(const QString &text, int ms = DEFAULT_MS);
    // Lays the message out again and re-centres the toast near its parent's bottom edge; the
    // owner calls it when the parent is resized or the area kept clear changes.
    void reposition();
    // The area of the parent, in its coordinates, that the toast must leave visible, asked at
    // each layout: an empty rectangle for none. It stands at the parent's right side.
    void keep_clear_of(std::function<QRect()> area);

    const QString &text() const { return _text; }
    const QStringList &lines() const { return _lines; }

    // Where a toast may lie in a parent of size `parent` that keeps `clear` visible: the parent
    // less SIDE_MARGIN at each side, and less everything from SIDE_MARGIN left of `clear`.
    static QRect room_in(QSize parent, const QRect &clear);
    // The lines of `text` in `font`, none wider than `width`: wrapped between words, a word too
    // long for a line broken where it reaches the end; past MAX_LINES the rest on the last line,
    // shortened in the middle.
    static QStringList lines_for(const QFont &font, const QString &text, int width);
    // Widget size for `lines` (or `text` on one line) measured with `fm`.
    static QSize size_for(const QFontMetrics &fm, const QStringList &lines);
    static QSize size_for(const QFontMetrics &fm, const QString &text);
    // Top-left corner of a toast of size `own` centred in `room` (x rounded down), its bottom
    // BOTTOM_MARGIN above the room's, never above the room's top.
    static QPoint position_in(const QRect &room, QSize own);
    // The capsule inside a toast of size `own` at animation value `a`.
    static QRectF capsule_rect(QSize own, double a);

    // The animation and the hold, for tests and the widget gallery.
    Tween &fade() { return _a; }
    QTimer &hold_timer() { return _timer; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _text;
    QStringList _lines; // _text as laid out
    std::function<QRect()> _clear;
    PaintCache _look;
    Tween _a;
    QTimer _timer;
};
