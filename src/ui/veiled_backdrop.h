#pragma once

#include "video/backdrop_provider.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>

// The darkened, blurred video behind the full-view pages (onboarding, legal notice): the
// backdrop stretched over `rect`, or black while there is none, under a dark veil.
inline const QColor PAGE_VEIL {6, 8, 12, 150};

// The style of the pages' scroll areas: transparent, with a thin light bar; the holder widget
// inside is named "page".
inline const QString PAGE_SCROLL_QSS = QStringLiteral(
    "QScrollArea { background: transparent; border: 0; }"
    "QWidget#page { background: transparent; }"
    "QScrollBar:vertical { width: 6px; background: transparent; margin: 6px 0; }"
    "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 70); border-radius: 3px;"
    " min-height: 36px; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }");

class QScrollArea;
class QWidget;
class VideoView;

// Makes `card` the content of `scroll`: inside a transparent holder named "page" with `margin`
// on every side, centred both ways while there is room, scrolled vertically when there is not.
void hold_centred(QScrollArea *scroll, QWidget *card, int margin);

// The pages' background, drawn smooth: the small blurred backdrop is enlarged with bilinear
// filtering to the page's size in device pixels, veil included, once per backdrop version, size
// and pixel ratio; each repaint in between is one copy of that picture. Without a backdrop the
// picture is black under the veil.
// Owned by the page that paints it; `frame`, the video view, tells the backdrop's version and
// must outlive it (or be null: then the picture is made anew at every paint). GUI thread only.
class VeiledBackdrop
{
public:
    VeiledBackdrop(BackdropProvider backdrop, const VideoView *frame);

    // Paints the picture over `size` (logical pixels) from the painter's origin.
    void paint(QPainter &p, QSize size, double dpr);

    // The picture of the last paint, for tests.
    const QImage &picture() const { return _picture; }

private:
    struct Key
    {
        int64_t version;
        QSize size;
        double dpr;
        bool operator==(const Key &) const = default;
    };

    BackdropProvider _backdrop;
    const VideoView *_frame;
    std::optional<Key> _key;
    QImage _picture;
};
