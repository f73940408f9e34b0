#pragma once

#include <QString>

// French typography for texts that are shown, never for those that are stored or compared: the
// blank before ":", ";", "?" and "!" becomes a non-breaking space, so that no wrapped line
// begins with the punctuation. Other blanks are left as they are.
QString french_spacing(const QString &text);

// A number and its unit held together by a non-breaking space: "100 %", "0 ms".
QString with_unit(int value, const QString &unit);

// `path` as a wrapped text shows it: a line may end before it or after one of its separators
// that follows a name, never after a root's and never inside a name (at a hyphen, a dot). The
// marks are invisible: a word joiner between the characters, a zero-width space where a line may
// end.
QString breakable_path(const QString &path);
