#pragma once

#include "glass_round_button.h"

#include <QColor>

// A round glass button with a cross, which closes the settings panel; hovering brightens it.
// Owned by its parent widget. GUI thread only. Logical pixels; hover 0.0 to 1.0.
class GlassCloseButton : public GlassRoundButton
{
    Q_OBJECT

public:
    static constexpr int SIZE = 28;
    static inline const QColor CROSS {242, 243, 245};
    static constexpr int CROSS_ALPHA = 170;
    static constexpr int CROSS_HOVER_ALPHA = 70;
    static constexpr double CROSS_WIDTH = 1.6;
    static constexpr double CROSS_HALF = 3.8; // half the side of the square the cross spans

    explicit GlassCloseButton(QWidget *parent = nullptr);

    // The cross's alpha at hover h, truncated toward zero.
    static int cross_alpha(double h)
    {
        return static_cast<int>(CROSS_ALPHA + CROSS_HOVER_ALPHA * h);
    }

protected:
    void paint_glyph(QPainter &p, const QRectF &r, double h) override;
};
