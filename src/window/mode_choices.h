#pragma once

#include "capture/card_modes.h"
#include "ui/choice_item.h"

#include <QList>
#include <QSize>
#include <QString>

#include <optional>

// The panel's format, resolution and rate lists for what the chosen card offers, as plain
// functions: a card that lists its modes gets its own, a card that lists nothing (and the
// demonstration pattern) the fixed lists. Data as the lists hold it: the format's label, the
// size as a QSize, the rate as whole frames per second.

struct ModeLists
{
    QList<ChoiceItem> formats;
    QList<ChoiceItem> sizes;
    QList<ChoiceItem> rates;
    // The entries chosen in each: what was wanted where the card offers it, else the nearest
    // the card offers (the worker's own choice of mode, choose_mode).
    int format = 0;
    int size = 0;
    int rate = 0;
};

// At most this many formats: the codec control shows them side by side.
inline constexpr int MAX_FORMATS = 3;

// The lists for `offered` and the choice `wanted` (format label, size, rate). The formats are
// the card's YUY2, NV12 and MJPG first, then others it offers, up to MAX_FORMATS; the sizes of
// the chosen format largest first; its rates at that size highest first, rounded to whole
// frames (59.94 is offered as 60). Without modes, the fixed lists with `wanted` chosen where
// they have it, else their first entry.
ModeLists mode_lists(const CardModes &offered, const VideoMode &wanted);

// The saved texts of the three lists read back: "YUY2", "1280 × 720", "60 fps". Nothing for a
// text that is not one of the lists' forms or is out of any card's reach, so that a damaged
// file is refused as before.
std::optional<QString> format_from_text(const QString &text);
std::optional<QSize> size_from_text(const QString &text);
std::optional<int> rate_from_text(const QString &text);
