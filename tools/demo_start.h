#pragma once

#include "window/main_window.h"

#include <QSettings>
#include <QTemporaryDir>

// A later start on the demonstration pattern, with a settings file of its own in `home`: what
// the benchmarks, the soak and the README's picture run, so that no onboarding covers the window
// and the user's own settings are never read or written.
inline MainWindowDeps demo_later_start(const QTemporaryDir &home)
{
    MainWindowDeps deps;
    deps.video_devices = DeviceList {};
    deps.settings_file = home.filePath(QStringLiteral("Orlavo.ini"));
    QSettings(deps.settings_file, QSettings::IniFormat).setValue(QStringLiteral("onboarded"), true);
    return deps;
}
