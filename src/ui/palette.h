#pragma once

#include <QColor>

// The interface's shared colours. Other colours are named where they are used.
namespace palette {

inline const QColor ACCENT {10, 132, 255}; // selections and primary actions
inline const QColor GREEN {48, 209, 88};
inline const QColor ORANGE {255, 159, 10};
inline const QColor RED {255, 69, 58};
inline const QColor TEXT {255, 255, 255, 240}; // most hand-painted text

} // namespace palette

using palette::ACCENT;
using palette::GREEN;
using palette::ORANGE;
using palette::RED;
using palette::TEXT;
