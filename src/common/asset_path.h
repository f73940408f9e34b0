#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QString>

// Path of `name` inside the "assets" folder beside the program, in the build tree and after
// installation alike. It does not check that the file exists.
inline QString asset_path(const QString &name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("assets/") + name);
}
