#pragma once

#include "choice_item.h"
#include "paint_cache.h"
#include "video/tween.h"

#include <QList>
#include <QRectF>
#include <QWidget>

// Segment under the horizontal position `x` of a control `width` wide holding `count` (> 0)
// segments, clamped to the first and last.
int segment_at(double width, int count, double x);
// The lit pill at `position` (segment units, 0.0 = first) in a control of the given size; an
// empty control has one pill spanning its inner width.
QRectF segment_pill_rect(double width, double height, int count, double position);
// Alpha of segment `index`'s label while the pill stands at `position`: 240 under the pill,
// 150 one segment or more away, in proportion between.
int segment_label_alpha(double position, int index);

// A capsule track of two or three labelled segments with a lit pill sliding to the chosen one.
// It answers the item calls of a combo box (addItem, count, currentIndex, currentData,
// currentText, itemData, findText, setCurrentIndex, currentIndexChanged) so that the window
// fills, reads, saves and restores it like its drop-down lists.
// Owned by its parent widget; GUI thread only. `_pill` is in segment units, 0.0 to count - 1.
class GlassSegment : public QWidget
{
    Q_OBJECT

public:
    static constexpr int HEIGHT = 30;
    static constexpr int PILL_MS = 220;
    static constexpr double INSET = 2.0; // between the track's edge and the pill

    static constexpr int TRACK_ALPHA = 70; // black
    static constexpr int TRACK_OUTLINE_ALPHA = 24;
    static constexpr int PILL_ALPHA = 70;
    static constexpr int PILL_OUTLINE_ALPHA = 60;
    static constexpr int LABEL_ALPHA = 150;
    static constexpr int LABEL_ALPHA_LIT = 90; // added under the pill

    explicit GlassSegment(QWidget *parent = nullptr);

    void addItem(const QString &text, const QVariant &data = QVariant());
    int count() const { return static_cast<int>(_items.size()); }
    int currentIndex() const { return _index; }
    QVariant currentData() const;
    QString currentText() const;
    QVariant itemData(int i) const { return _items.at(i).data; }
    QString itemText(int i) const { return _items.at(i).label; }
    int findText(const QString &text) const;
    // Replaces every item, `current` chosen at once with the pill already there (a list that
    // follows what a device offers, not a click). Tells the change of index like a click does.
    void set_items(const QList<ChoiceItem> &items, int current);

    // The pill's position, for tests and the widget gallery.
    Tween &pill() { return _pill; }

public slots:
    void setCurrentIndex(int i);

signals:
    void currentIndexChanged(int index);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void _draw(QPainter &p) const;

    PaintCache _look;
    QList<ChoiceItem> _items;
    int _index = 0;
    Tween _pill;
};
