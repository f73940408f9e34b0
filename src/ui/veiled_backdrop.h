#pragma once

#include "backdrop_provider.h"

#include <QColor>
#include <QPainter>
#include <QRect>
#include <QString>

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

// Makes `card` the content of `scroll`: inside a transparent holder named "page" with `margin`
// on every side, centred both ways while there is room, scrolled vertically when there is not.
void hold_centred(QScrollArea *scroll, QWidget *card, int margin);

void paint_veiled_backdrop(QPainter &p, const QRect &rect, const BackdropProvider &backdrop);
