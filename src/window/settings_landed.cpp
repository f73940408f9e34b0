#include "settings_landed.h"

#include "ui/french_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#endif

namespace {

bool holds_the_same(const QSettings &disk, const QSettings &s)
{
    if (disk.status() != QSettings::NoError)
        return false;
    const QStringList keys = s.allKeys();
    for (const QString &key : keys)
        if (disk.value(key).toByteArray() != s.value(key).toByteArray())
            return false;
    return true;
}

} // namespace

bool settings_landed(const QSettings &s)
{
    // Settings objects on one path share what they hold in memory, which would hide a write
    // that never happened: the file is read under another name for the same file.
#ifndef _WIN32
    // The file itself, opened here and read through its descriptor's name: nothing is written
    // anywhere, so a full temporary folder cannot make a save look lost.
    const int opened = ::open(QFile::encodeName(s.fileName()).constData(), O_RDONLY | O_CLOEXEC);
    if (opened < 0)
        return false;
    // Qt keeps what it read of a path and trusts it again while the file's size and time, to
    // the millisecond, are unchanged; two saves within one millisecond would then look alike.
    // A name it has not read lately is always read anew: the descriptor's number takes turns
    // over more names than Qt keeps.
    static std::atomic<unsigned> turn {0};
    const int fd = ::fcntl(opened, F_DUPFD_CLOEXEC, int(200 + turn++ % 64));
    bool same = false;
    {
        const QSettings disk(QStringLiteral("/proc/self/fd/%1").arg(fd < 0 ? opened : fd),
                             QSettings::IniFormat);
        same = holds_the_same(disk, s);
    }
    if (fd >= 0)
        ::close(fd);
    ::close(opened);
    return same;
#else
    const QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copy.ini"));
    if (!dir.isValid())
        return s.status() == QSettings::NoError && QFileInfo::exists(s.fileName());
    if (!QFile::copy(s.fileName(), copy))
        return false;
    return holds_the_same(QSettings(copy, QSettings::IniFormat), s);
#endif
}

QString settings_failure_text(const QString &file)
{
    return QStringLiteral("Réglages non enregistrés\u00A0: impossible d'écrire dans ")
        + breakable_path(QDir::toNativeSeparators(QFileInfo(file).absolutePath()));
}
