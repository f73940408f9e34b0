#pragma once

#include "backdrop_provider.h"

#include <QColor>
#include <QPainter>
#include <QRect>

// The darkened, blurred video behind the full-view pages (onboarding, legal notice): the
// backdrop stretched over `rect`, or black while there is none, under a dark veil.
inline const QColor PAGE_VEIL {6, 8, 12, 150};

void paint_veiled_backdrop(QPainter &p, const QRect &rect, const BackdropProvider &backdrop);
