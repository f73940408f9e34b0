#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

class QLayout;
class QVBoxLayout;

// A rounded, faintly lit box that stacks the panel's rows, with a thin separator between two
// consecutive items, inset from the left. Owned by its parent widget. GUI thread only.
class GlassGroup : public QWidget
{
    Q_OBJECT

public:
    static constexpr double RADIUS = 18.0;
    static inline const QColor FILL {255, 255, 255, 22};
    static inline const QColor OUTLINE {255, 255, 255, 26};
    static constexpr int SEPARATOR_INSET = 14; // from the group's left edge
    static inline const char *SEPARATOR_STYLE
        = "background: rgba(255, 255, 255, 22); border: none;";

    explicit GlassGroup(QWidget *parent = nullptr);

    // Appends a row; a layout is wrapped in a plain widget first.
    void add(QWidget *item);
    void add(QLayout *item);

    int count() const { return _count; }
    QVBoxLayout *box() const { return _box; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QVBoxLayout *_box;
    int _count = 0;
    QImage _box_image; // the box as painted, for the current size and pixel ratio
};
