#pragma once

#include "glass_round_button.h"

#include <QColor>

// A round glass button with an "i", which opens the legal page; hovering brightens it.
// Owned by its parent widget. GUI thread only. Logical pixels; hover 0.0 to 1.0.
class GlassInfoButton : public GlassRoundButton
{
    Q_OBJECT

public:
    static constexpr int SIZE = 26;
    static inline const QColor GLYPH {242, 243, 245};
    static constexpr int GLYPH_ALPHA = 190;
    static constexpr int GLYPH_HOVER_ALPHA = 60;
    // The "i" relative to the centre: a dot above a rounded stem.
    static constexpr double DOT_RADIUS = 1.5;
    static constexpr double DOT_DY = -5.0;
    static constexpr double STEM_DX = -1.5;
    static constexpr double STEM_DY = -2.0;
    static constexpr double STEM_W = 3.0;
    static constexpr double STEM_H = 8.5;
    static constexpr double STEM_RADIUS = 1.5;
    static inline const char *TOOLTIP = "Mentions légales";

    explicit GlassInfoButton(QWidget *parent = nullptr);

    // The glyph's alpha at hover h, truncated toward zero.
    static int glyph_alpha(double h)
    {
        return static_cast<int>(GLYPH_ALPHA + GLYPH_HOVER_ALPHA * h);
    }

protected:
    void paint_glyph(QPainter &p, const QRectF &r, double h) override;
};
