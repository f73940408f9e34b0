#pragma once

#include <QImage>

#include <functional>
#include <optional>

// Returns the view's current blurred backdrop, or nothing while the blur is off, while the view
// has no frame, and after a clearing until the next rebuild. The image shares the view's buffer
// and stays valid only until the next rebuild, clearing or switch-off: draw from it at once and
// keep only what is composed from it. Called on the GUI thread.
using BackdropProvider = std::function<std::optional<QImage>()>;
