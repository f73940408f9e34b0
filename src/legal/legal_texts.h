#pragma once

#include <QList>
#include <QString>

#include <utility>

// The legal notice's texts. The credits name the open libraries this build links, with the
// versions it found; the privacy section names the folder where the settings really lie.

inline const QString APP_NAME = QStringLiteral("Orlavo");
inline const QString APP_VERSION = QStringLiteral("1.0.0");
inline const QString EDITOR = QStringLiteral("KORVENT");
inline const QString LAST_UPDATE = QStringLiteral("11 novembre 2026");

// "Qt 6.4.2 (LGPL 3), OpenCV 4.6.0 (Apache 2.0) et PortAudio 19 (MIT)": each library with its
// licence in parentheses, ", " between them and " et " before the last.
QString third_party_list();

// How the notice names the settings folder: "%APPDATA%\Orlavo" on Windows, where every user
// knows to look; elsewhere the folder of `settings_file` itself.
QString settings_folder_text(const QString &settings_file);

// The version line, the (heading, text) sections in display order, and the footer. The privacy
// section names `settings_folder` breakable only as breakable_path (french_text) allows.
QString version_line();
QList<std::pair<QString, QString>> legal_sections(const QString &settings_folder);
QString footer_line();
