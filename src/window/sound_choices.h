#pragma once

#include "card_choices.h"

#include <QString>

#include <optional>

class QComboBox;

// The panel's sound lists (the card's input, the output) after the audio library read its
// devices: plain functions, so that every rule is checked without a window. They hold the same
// entries and item roles as the card list, "Par défaut" (no index) standing first.

inline const QString DEFAULT_SOUND_LABEL = QStringLiteral("Par défaut");

// The list after a reading `found`, keeping `chosen`: "Par défaut", the devices found in their
// order, then the chosen device if it was not found (absent, index -1, which names no device, so
// that a start on it fails until it is back). The chosen device is the entry of its name at its
// index, else the first of its name (the library numbers its devices anew at each reading), else
// its absent entry. A device that is absent and not chosen goes.
CardChoices sound_after_reading(const DeviceList &found, const CardEntry &chosen);

// What the list shows for an entry: "Par défaut", the name, or the name and " (absente)".
QString sound_label(const CardEntry &e);

// The output to open for the output list's device `chosen` (its item data; no value: "Par
// défaut"): an absent one (-1) plays on the default output until it is back, as the list shows
// and saves it by its name meanwhile. The input has no such stand-in: another input could be a
// microphone, played aloud.
std::optional<int> output_to_open(std::optional<int> chosen);

// The list made to hold `choices`; read back with cards_of, saved by saved_text.
void show_sound_choices(QComboBox &list, const CardChoices &choices);
