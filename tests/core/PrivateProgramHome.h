// The private environment a started ZandrelPro runs in during the tests:
// its own home, settings, data and runtime folders under one temporary
// folder, so nothing touches the user's own.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QSettings>
#include <QString>

namespace privatehome {

inline QString settingsFile(const QString& root)
{
    return root + QStringLiteral("/config/Moxlet/Zandrel Pro v2.conf");
}

// Makes the folders and a settings file with a user folder chosen before
// (no first-run question) and no update check; false when a folder could
// not be made.
inline bool prepare(const QString& root)
{
    for (const char* folder : {"home", "config/Moxlet", "data", "run", "user", "files"}) {
        if (!QDir().mkpath(root + QLatin1Char('/') + QLatin1String(folder)))
            return false;
    }
    QFile::setPermissions(root + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSettings settings(settingsFile(root), QSettings::IniFormat);
    settings.setValue(QStringLiteral("/Preferences/General/UserFolder"), root + QStringLiteral("/user"));
    settings.setValue(QStringLiteral("/Preferences/General/DoCheckForUpdatesOnStartup"), false);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

// This process's environment with the private folders and the platform.
inline QProcessEnvironment environment(const QString& root, const QString& platform)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/data/cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/run"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    environment.insert(QStringLiteral("MEMORY"), QStringLiteral("1024"));
    environment.insert(QStringLiteral("CORES"), QStringLiteral("2"));
    return environment;
}

// The manifest of a bundle holding the Alpha test plug-in at
// "lib/alpha.so".
inline QByteArray alphaManifest()
{
    return "<!DOCTYPE VurivodiDiziru>\n"
           "<VurivodiDiziru xmlns=\"http://ns.zandrel.org//VurivodiDiziru/\" version=\"1\">\n"
           " <PluginFileData name=\"Alpha\" identifier=\"org.alpha\" majorVersion=\"2\" "
           "linuxLibFile=\"lib/alpha.so\"/>\n"
           "</VurivodiDiziru>\n";
}

} // namespace privatehome
