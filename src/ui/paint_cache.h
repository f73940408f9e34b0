#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QImage>

#include <functional>

class QPainter;
class QTransform;
class QWidget;

// What a widget paints, kept as an image for as long as its look stays the same, and laid in
// place of painting it again. The controls on the open panel are repainted with every new
// backdrop behind its glass, twenty times a second, though nothing of theirs changed: an
// antialiased outline, an edge light's gradients and a line of text cost many times a copy.
//
// The image is drawn only where the painter lands it on whole device pixels at the widget's own
// pixel ratio (what the backing store gives); elsewhere `draw` paints straight through, as
// before. GUI thread only.
class PaintCache
{
public:
    // Paints `w` with `draw`, through the kept image when `look` and the widget's size, pixel
    // ratio, font, palette and enabled state are those it was drawn with. `look` must hold all
    // else that `draw` reads: use look_of().
    void paint(QWidget &w, const QByteArray &look, const std::function<void(QPainter &)> &draw);

    // How many times the image was drawn anew (for tests).
    int draws() const { return _draws; }

private:
    QImage _image;
    QByteArray _key;
    int _draws = 0;
};

// Whether a painter with transform `t` lays an image of pixel ratio `dpr` pixel for pixel: the
// transform is that ratio and a move by whole device pixels.
bool lands_on_whole_pixels(const QTransform &t, double dpr);

// A transparent image to draw `w` into, in its device pixels and at its screen's resolution (text
// sizes given in points take it, as painting the widget would).
QImage blank_image_for(const QWidget &w);

// The parts of a look as one key: values QDataStream can write (numbers, bools, strings).
template<class... T> QByteArray look_of(const T &...parts)
{
    QByteArray key;
    QDataStream s(&key, QIODevice::WriteOnly);
    (s << ... << parts);
    return key;
}

// What of every widget's own state its paint reads: size, pixel ratio, font, palette, enabled.
QByteArray widget_look(const QWidget &w);
