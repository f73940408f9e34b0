#pragma once

#include "paint_cache.h"
#include "video/tween.h"

#include <QColor>
#include <QFontMetricsF>
#include <QPointF>
#include <QPushButton>
#include <QSize>

// Fill of a glass button at hover h (0.0 to 1.0): the accent lightened toward white for the
// primary action, translucent white otherwise.
QColor glass_button_fill(bool primary, double hover);
// Scale about the centre at press pr (0.0 to 1.0): a full press shrinks the button by 2 %.
double glass_button_scale(double press);
// Left end of the baseline of `text` centred in a widget of `size`, on whole logical pixels.
QPointF glass_button_label_origin(QSize size, const QFontMetricsF &metrics, const QString &text);

// A capsule push button; the primary one, the main action of a screen, in the accent colour.
// Hovering lightens it, pressing shrinks it slightly; leaving while held releases the shrink.
// Owned by its parent widget. GUI thread only. Logical pixels; hover and press 0.0 to 1.0.
class GlassButton : public QPushButton
{
    Q_OBJECT

public:
    static constexpr int HEIGHT = 40;
    static constexpr int HOVER_MS = 150;
    static constexpr int PRESS_MS = 90;
    static constexpr double PRESS_SHRINK = 0.02;
    static constexpr double PRIMARY_HOVER_WHITE = 0.1; // share of white at full hover
    static constexpr int SECONDARY_ALPHA = 30;
    static constexpr int SECONDARY_HOVER_ALPHA = 24; // added at full hover
    static constexpr double PRIMARY_EDGE = 0.5;
    static constexpr double SECONDARY_EDGE = 0.6;
    static inline const QColor PRIMARY_TEXT {255, 255, 255};

    explicit GlassButton(const QString &text, bool primary = false, QWidget *parent = nullptr);

    bool primary() const { return _primary; }
    Tween &hover() { return _hover; }
    Tween &press() { return _press; }

protected:
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void _draw(QPainter &p, double h) const;

    PaintCache _look;
    const bool _primary;
    Tween _hover;
    Tween _press;
};
