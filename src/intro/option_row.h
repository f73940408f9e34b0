#pragma once

#include "video/tween.h"

#include <QAbstractButton>
#include <QColor>
#include <QFontMetrics>
#include <QPointF>
#include <QRectF>
#include <QSize>

// Paint values of an option row at selection s and hover h (each 0.0 to 1.0), alphas truncated
// toward zero.
// White alpha of the row's fill: 26 at rest, 36 hovered, 56 selected, 66 both.
int option_row_fill_alpha(double s, double h);
// The outline: the accent, fading in with the selection, once the row is selected at all;
// otherwise a faint white line.
struct OptionRowOutline
{
    QColor color;
    double width;
};
OptionRowOutline option_row_outline(double s);
// Radius of the radio mark's accent disc; 0 means no disc is drawn.
double option_row_disc_radius(double s);
// Where the label is laid out and where the radio mark is centred in a row of `size`.
QRectF option_row_label_rect(QSize size);
QPointF option_row_mark_centre(QSize size);
// The label as a row of `size` shows it in `metrics`: whole when it fits its place, else without
// its middle, so that both the make and the model of a long card name stay readable.
QString option_row_shown_label(const QString &label, const QFontMetrics &metrics, QSize size);

// One selectable line of the source page: a rounded glass line with its label on the left and a
// radio mark on the right. The selection glides in and out on every change of the checked state,
// whether a click, setChecked (also with signals blocked) or an exclusive button group
// unchecking it made the change, because it follows checkStateSet and nextCheckState.
// Owned by its parent widget. GUI thread only. Logical pixels; selection and hover 0.0 to 1.0.
class OptionRow : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int HEIGHT = 46;
    static constexpr int SELECT_MS = 180;
    static constexpr int HOVER_MS = 140;
    static constexpr double RADIUS = 16.0;
    static constexpr int FILL_ALPHA = 26;
    static constexpr int FILL_ALPHA_SELECTED = 30; // added at full selection
    static constexpr int FILL_ALPHA_HOVER = 10; // added at full hover
    static constexpr double SELECTED_MIN = 0.01; // at or below, the row paints as unselected
    static constexpr double OUTLINE_WIDTH_SELECTED = 1.4;
    static constexpr double OUTLINE_WIDTH = 1.0;
    static inline const QColor OUTLINE {255, 255, 255, 40};
    static constexpr double TEXT_LEFT = 18.0;
    static constexpr double TEXT_RESERVE = 60.0; // taken from the width: left inset and the mark
    static constexpr double MARK_RIGHT = 26.0; // mark centre from the right edge
    static constexpr double RING_RADIUS = 9.0;
    static constexpr double RING_PEN = 1.5;
    static inline const QColor RING {255, 255, 255, 90};
    static constexpr double DISC_RADIUS = 5.5; // at full selection

    explicit OptionRow(const QString &label, QWidget *parent = nullptr);

    Tween &selection() { return _sel; }
    Tween &hover() { return _hover; }

protected:
    void checkStateSet() override;
    void nextCheckState() override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void _follow_checked();

    Tween _sel;
    Tween _hover;
};
