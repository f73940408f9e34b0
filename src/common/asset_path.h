#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QString>

// Path of `name` among the program's assets: the "assets" folder beside the program (the build
// tree, and the Windows install), else share/orlavo beside the program's bin folder (the
// install on Linux). It does not check that the file exists.
inline QString asset_path(const QString &name)
{
    const QDir dir(QCoreApplication::applicationDirPath());
    if (dir.exists(QStringLiteral("assets")))
        return dir.filePath(QStringLiteral("assets/") + name);
    return QDir::cleanPath(dir.filePath(QStringLiteral("../share/orlavo/") + name));
}
