#pragma once

#include "paint_cache.h"
#include "video/tween.h"

#include <QAbstractButton>
#include <QPainter>
#include <QRectF>

// What the panel's small round glass buttons share: a white glass disc that brightens on hover,
// the pointing hand, no focus. Each kind draws its own glyph over the disc.
// Owned by its parent widget. GUI thread only. Logical pixels; hover 0.0 to 1.0.
class GlassRoundButton : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int HOVER_MS = 150;
    static constexpr double INSET = 1.0;
    static constexpr int FILL_ALPHA = 24; // white; FILL_HOVER_ALPHA more at full hover
    static constexpr int FILL_HOVER_ALPHA = 30;
    static constexpr double EDGE_STRENGTH = 0.6;

    // The disc's fill alpha at hover h, truncated toward zero.
    static int fill_alpha(double h) { return static_cast<int>(FILL_ALPHA + FILL_HOVER_ALPHA * h); }

    Tween &hover() { return _hover; }

protected:
    GlassRoundButton(int size, QWidget *parent);

    // Draws the glyph inside the disc `r` at hover h.
    virtual void paint_glyph(QPainter &p, const QRectF &r, double h) = 0;

    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    PaintCache _look;
    Tween _hover;
};
