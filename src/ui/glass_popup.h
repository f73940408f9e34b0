#pragma once

#include <QColor>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QStringList>
#include <QWidget>

// How a list's window takes its rounded shape. Translucent: its corners are transparent pixels,
// which a window system that composes windows shows as what lies behind. Masked: the window
// itself is cut to the rounded outline and painted opaque inside it, for an X server without a
// compositing manager, which shows transparent pixels black.
enum class PopupShape {
    Translucent,
    Masked,
};
// The shape for windows on the Qt platform `platform` ("xcb", "wayland", "windows", …) when the
// window system does or does not compose them: masked on X11 without composition only.
PopupShape popup_shape(const QString &platform, bool composited);

// The open list of a GlassCombo: a dark glass top-level window of text rows, a check mark on the
// current one and a highlight under the pointer. Any press closes it, choosing the row beneath
// when there is one. Its shape is chosen for the window system at construction (popup_shape).
// Parentless; the combo that opened it owns it. GUI thread only.
// Rows are indices 0..count-1, -1 meaning none; sizes in logical pixels.
class GlassPopup : public QWidget
{
    Q_OBJECT

public:
    static constexpr int ROW = 36; // row height
    static constexpr int PAD = 8; // inner margin on every side
    static constexpr int MIN_W = 240; // narrower combos open a list this wide
    static constexpr int GAP = 6; // between the combo and its list

    static constexpr double RADIUS = 18.0;
    static inline const QColor FILL {26, 28, 36, 236};
    static inline const QColor OPAQUE_FILL {24, 26, 33}; // FILL over black, for a masked window
    static constexpr double EDGE_STRENGTH = 0.8;
    static constexpr double HOVER_RADIUS = 11.0;
    static inline const QColor HOVER_FILL {255, 255, 255, 40};
    static constexpr int TEXT_LEFT = 14; // text inset from the row's left edge
    static constexpr int TEXT_RIGHT = 34; // room for the check mark
    static constexpr double CHECK_RIGHT = 14.0; // check mark centre from the row's right edge
    static constexpr double CHECK_WIDTH = 2.0;

    GlassPopup();

    void set_items(const QStringList &items, int current);
    void set_shape(PopupShape shape);
    PopupShape shape() const { return _shape; }
    // The window's outline at `size` as whole pixels: those whose centre lies inside it.
    static QRegion outline_region(QSize size);
    int needed_height() const { return needed_height_for(static_cast<int>(_items.size())); }
    int _row_at(QPoint pos) const { return row_at(pos, static_cast<int>(_items.size())); }

    int current() const { return _current; }
    int hovered() const { return _hover; }
    const QStringList &items() const { return _items; }

    // A press outside the list that lands on `opener` (the combo) only closes the list: it is
    // not delivered again to the combo, which would open a second list at once.
    void set_opener(QWidget *opener) { _opener = opener; }

    static int needed_height_for(int rows) { return ROW * rows + 2 * PAD; }
    // The row at `pos` in a list of `rows` rows; only the vertical position counts.
    static int row_at(QPoint pos, int rows);
    // Where a list `height` high opens for a combo occupying `anchor` (global coordinates) on a
    // screen whose available area is `available`: right edges aligned, below the combo, or above
    // it when it would pass the available bottom.
    static QRect placement(const QRect &anchor, int height, const QRect &available);

signals:
    void chosen(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    // A pointer or press outside the window is level with no row, whatever its height.
    int _row_under(QPoint pos) const;

    QStringList _items;
    int _current = -1;
    int _hover = -1;
    QPointer<QWidget> _opener;
    PopupShape _shape = PopupShape::Translucent;
};
