#pragma once

#include "video/tween.h"

#include <QAbstractButton>
#include <QColor>
#include <QRectF>

// The box of an action row of `widget` size: inset 4 px left and right, 2 px top and bottom.
QRectF action_row_box(QSize widget);

// A full-width row of the panel that runs an action: its label on the left, the keyboard
// shortcut that does the same as a key cap on the right, a soft highlight while hovered.
// Owned by its parent widget. GUI thread only. Logical pixels; hover 0.0 to 1.0.
class ActionRow : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int HEIGHT = 44;
    static constexpr int HOVER_MS = 150;
    static constexpr double BOX_INSET_X = 4.0;
    static constexpr double BOX_INSET_Y = 2.0;
    static constexpr double BOX_RADIUS = 12.0;
    static constexpr double HIGHLIGHT_MIN = 0.01; // no highlight at or below this hover
    static constexpr int HIGHLIGHT_ALPHA = 24; // white, at full hover
    static constexpr double TEXT_INSET = 12.0; // key cap from the box's right side
    // The label from the row's left edge, where the other rows of the panel start theirs
    // (ROW_TEXT_LEFT), the box's inset included.
    static constexpr double LABEL_LEFT = 14.0;

    explicit ActionRow(const QString &label, const QString &hint = QString(),
                       QWidget *parent = nullptr);

    QString hint() const { return _hint; }
    Tween &hover() { return _hover; }

protected:
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    QString _hint;
    Tween _hover;
};
