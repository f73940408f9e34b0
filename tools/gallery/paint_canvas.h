#pragma once

#include <QPainter>
#include <QWidget>

#include <functional>
#include <utility>

// A transparent widget that paints with a given function, for showing the free painting
// primitives and pre-rendered pictures among the widgets of a gallery sheet. GUI thread only.
class PaintCanvas : public QWidget
{
public:
    using Paint = std::function<void(QPainter &p, QSize size)>;

    PaintCanvas(QWidget *parent, QSize size, Paint paint)
        : QWidget(parent), _paint(std::move(paint))
    {
        setAttribute(Qt::WA_TranslucentBackground);
        resize(size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        _paint(p, size());
    }

private:
    Paint _paint;
};
