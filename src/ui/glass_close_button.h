#pragma once

#include "tween.h"

#include <QAbstractButton>
#include <QColor>

// A round glass button with a cross, which closes the settings panel; hovering brightens it.
// Owned by its parent widget. GUI thread only. Logical pixels; hover 0.0 to 1.0.
class GlassCloseButton : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int SIZE = 28;
    static constexpr int HOVER_MS = 150;
    static constexpr double INSET = 1.0;
    static constexpr int FILL_ALPHA = 24; // white; FILL_HOVER_ALPHA more at full hover
    static constexpr int FILL_HOVER_ALPHA = 30;
    static constexpr double EDGE_STRENGTH = 0.6;
    static inline const QColor CROSS {242, 243, 245};
    static constexpr int CROSS_ALPHA = 170;
    static constexpr int CROSS_HOVER_ALPHA = 70;
    static constexpr double CROSS_WIDTH = 1.6;
    static constexpr double CROSS_HALF = 3.8; // half the side of the square the cross spans

    explicit GlassCloseButton(QWidget *parent = nullptr);

    // Alphas at hover h, truncated toward zero.
    static int fill_alpha(double h) { return static_cast<int>(FILL_ALPHA + FILL_HOVER_ALPHA * h); }
    static int cross_alpha(double h)
    {
        return static_cast<int>(CROSS_ALPHA + CROSS_HOVER_ALPHA * h);
    }

    Tween &hover() { return _hover; }

protected:
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    Tween _hover;
};
