#pragma once

#include <QMargins>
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

// The first start's window again once its frame is known (the title bar and borders the desktop
// draws around `content`, the window without them): `content` itself while the frame lies
// within `available`, else the start geometry of the area left inside the frame, so that the
// frame is centred on `available`. An area that leaves no room inside the frame (or no screen)
// keeps `content`.
QRect framed_start_geometry(const QRect &content, const QMargins &frame, const QRect &available);

// Whether the platform named `platform` (Qt's platform name) places windows where the program
// asks and tells where they are. Wayland does neither: a position read there is not the
// window's, and must be neither stored nor restored.
bool platform_places_windows(const QString &platform);
