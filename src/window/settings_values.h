#pragma once

#include <QSettings>
#include <QString>

#include <optional>

// Reading the settings file's values by their type. A value that is absent or not of the type
// (text where a number belongs, a number that does not fit, a flag that is neither true nor
// false) gives nothing, so that the caller keeps what it has.

std::optional<QString> read_text(const QSettings &s, const QString &key);
std::optional<int> read_int(const QSettings &s, const QString &key);
std::optional<bool> read_bool(const QSettings &s, const QString &key);
