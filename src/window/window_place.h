#pragma once

#include <QRect>
#include <QSize>
#include <QString>

// The smallest window, and the smallest a saved size gives back: the open panel with its labels
// and every card of the first run and of the legal notice, shrunk to fit, stand whole in it.
inline constexpr QSize MIN_WINDOW_SIZE {480, 270};

// Where the window stands on the desktop, as plain functions of the screen and the platform.

// The first start's window: 1280 × 720 when that fits in `available` (a screen's area left free
// by the desktop's panels, in logical pixels), else the largest 16:9 size within it; centred on
// that area. An empty area (no screen) gives 1280 × 720 at its corner.
QRect start_geometry(const QRect &available);

// Whether the platform named `platform` (Qt's platform name) places windows where the program
// asks and tells where they are. Wayland does neither: a position read there is not the
// window's, and must be neither stored nor restored.
bool platform_places_windows(const QString &platform);
