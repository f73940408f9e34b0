#pragma once

#include <QRect>
#include <QSettings>
#include <QSize>
#include <QString>

#include <optional>

// Reading the settings file's values by their type. A value that is absent or not of the type
// (text where a number belongs, a number that does not fit, a flag that is neither true nor
// false) gives nothing, so that the caller keeps what it has.

std::optional<QString> read_text(const QSettings &s, const QString &key);
std::optional<int> read_int(const QSettings &s, const QString &key);
std::optional<bool> read_bool(const QSettings &s, const QString &key);

// Whether a window restored to `g` can be seen and used: no smaller than MIN_WINDOW_SIZE, no larger
// than its start size or the screens' area `screens`, and at least partly on it. Qt restores any
// rectangle a saved geometry holds, an empty or huge one too.
bool usable_window_geometry(const QRect &g, const QRect &screens, QSize start);
