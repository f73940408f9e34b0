#pragma once

#include "glass_popup.h"
#include "paint_cache.h"
#include "video/tween.h"

#include <QComboBox>
#include <QPointer>

// A drop-down list painted as a glass capsule with the current text and a double chevron. Its
// items, current index and signals are the base combo box's; a left press opens a GlassPopup
// instead of the toolkit's own list, and a row chosen there arrives through setCurrentIndex, so
// currentIndexChanged fires only on a real change and activated never does.
// Owned by its parent widget; owns its most recent popup. GUI thread only. `_hover` runs from
// 0.0 (rest) to 1.0 (hovered).
class GlassCombo : public QComboBox
{
    Q_OBJECT

public:
    static constexpr int HEIGHT = 32;
    static constexpr int HOVER_MS = 150;

    static constexpr int FILL_ALPHA = 30;
    static constexpr int FILL_ALPHA_HOVER = 22; // added at full hover
    static constexpr int OUTLINE_ALPHA = 44;
    static constexpr int OUTLINE_ALPHA_HOVER = 30;
    static constexpr int TEXT_LEFT = 14;
    static constexpr int TEXT_RESERVE = 44; // taken from the width: left inset and chevrons
    static constexpr double CHEVRON_RIGHT = 18.0; // chevron centre from the right edge
    static constexpr double CHEVRON_W = 4.0; // half width
    static constexpr double CHEVRON_NEAR = 1.5; // from the centre line to each chevron's base
    static constexpr double CHEVRON_FAR = 5.5; // from the centre line to each chevron's tip
    static constexpr double CHEVRON_PEN = 1.5;
    static constexpr int CHEVRON_ALPHA = 170;
    static constexpr int CHEVRON_ALPHA_HOVER = 60;

    explicit GlassCombo(QWidget *parent = nullptr);
    ~GlassCombo() override;

    void _open_menu();

    // The list opened last (possibly closed already), for tests and the widget gallery.
    GlassPopup *popup_widget() const { return _popup; }
    Tween &hover() { return _hover; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void _draw(QPainter &p, double h) const;

    PaintCache _look;
    Tween _hover;
    QPointer<GlassPopup> _popup;
};
