#pragma once

#include <QSettings>
#include <QString>

// Whether what `s` holds is in its file on disk, read back as a later start would read it. The
// store's own status cannot tell: it keeps its first error for good, and a save that works
// again after one failed would still look failed.
bool settings_landed(const QSettings &s);

// What the user reads when the settings could not be written to `file`: its folder, breakable
// only as a path should be (breakable_path).
QString settings_failure_text(const QString &file);
