#pragma once

#include "tween.h"

#include <QAbstractButton>
#include <QColor>

// A round glass button with an "i", which opens the legal page; hovering brightens it.
// Owned by its parent widget. GUI thread only. Logical pixels; hover 0.0 to 1.0.
class GlassInfoButton : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int SIZE = 26;
    static constexpr int HOVER_MS = 150;
    static constexpr double INSET = 1.0;
    static constexpr int FILL_ALPHA = 24; // white; FILL_HOVER_ALPHA more at full hover
    static constexpr int FILL_HOVER_ALPHA = 30;
    static constexpr double EDGE_STRENGTH = 0.6;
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

    // Alphas at hover h, truncated toward zero.
    static int fill_alpha(double h) { return static_cast<int>(FILL_ALPHA + FILL_HOVER_ALPHA * h); }
    static int glyph_alpha(double h)
    {
        return static_cast<int>(GLYPH_ALPHA + GLYPH_HOVER_ALPHA * h);
    }

    Tween &hover() { return _hover; }

protected:
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    Tween _hover;
};
