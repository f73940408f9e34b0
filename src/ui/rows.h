#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <utility>

class GlassSlider;

// The two kinds of row that the settings panel stacks into groups. Each returns a new widget
// without parent, for the caller's group to take. GUI thread only; logical pixels.

inline constexpr int ROW_CONTROL_W = 180; // one column for every control of the panel
// Where every row's label starts, from its group's left edge; the panel's headings and the lines
// under its groups start there too, so that all its texts share one left edge.
inline constexpr int ROW_TEXT_LEFT = 14;

// A label on the left and `control`, fixed to `width`, on the right, both vertically centred.
QWidget *row_widget(const QString &label, QWidget *control, int width = ROW_CONTROL_W);

// A header (label, and the value shown through `fmt` in a label named "value") above a glass
// slider ranging `lo` to `hi` whose default and value are `value`. Every later change updates the
// value label first, then calls `on_change`; building the row calls neither.
std::pair<QWidget *, GlassSlider *> slider_row(const QString &label, int lo, int hi, int value,
                                               std::function<QString(int)> fmt,
                                               std::function<void(int)> on_change);
