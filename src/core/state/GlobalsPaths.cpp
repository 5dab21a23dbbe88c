// The folders of the global state object: the user folder, the catalog
// folder and their first-run choice.
#include "core/state/Globals.h"

#include "core/base/MessageLog.h"
#include "core/state/UserPrompt.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace {

const char* const kUserFolderKey = "/Preferences/General/UserFolder";
const char* const kCatalogFolderKey = "/Preferences/General/CatalogFolder";
const char* const kLegacyUserFolderKey = "/Preferences/homedir";
const char* const kNoPath = "nopath";

// Native separators back to "/", one trailing "/" dropped.
QString enteredFolder(const QString& text)
{
    QString folder = QDir::fromNativeSeparators(text);
    if (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

} // namespace

bool Globals::setupPaths()
{
    QString stored;
    if (settings.contains(QLatin1String(kLegacyUserFolderKey))) {
        stored = settings.value(QLatin1String(kLegacyUserFolderKey), QLatin1String(kNoPath)).toString();
        settings.remove(QLatin1String(kLegacyUserFolderKey));
        settings.setValue(QLatin1String(kUserFolderKey), stored);
    } else {
        stored = settings.value(QLatin1String(kUserFolderKey), QLatin1String(kNoPath)).toString();
    }

    const QFileInfo info(stored);
    firstUse = stored == QLatin1String(kNoPath) || !info.exists() || !info.isDir() || !info.isWritable();
    if (firstUse) {
        qDebug("first run - setting up folders");
        QString user = QDir::toNativeSeparators(userHome.toQString());
        QString catalog = QDir::toNativeSeparators(dbHome.toQString());
        if (!UserPrompt::askFolders(user, catalog))
            return false;
        userHome = enteredFolder(user);
        setUserHome(userHome);
        dbHome = enteredFolder(catalog);
        setDBHome(dbHome);
        qDebug().noquote() << QStringLiteral("Setting default catalog location to: \"%1\"").arg(dbHome.toQString());
    } else {
        userHome = stored;
    }
    defaultsFolder = userHome.toQString() + QStringLiteral("/defaults/");

    if (profilerMode && !QFileInfo::exists(generatedProfilesFolder()))
        QDir(userHome.toQString()).mkdir(QStringLiteral("Generated Profiles"));

    MessageLog::setUserHome(userHome.toQString());
    return true;
}

QString Globals::generatedProfilesFolder() const
{
    return userHome.toQString() + QStringLiteral("/Generated Profiles");
}

QString Globals::userProfilesFolder() const
{
    return userHome.toQString() + QStringLiteral("/User Profiles");
}

QString Globals::getDBTmpDataHome() const
{
    return QStringLiteral("__CATALOG_ROOT__/assets");
}

QString Globals::getHelpLocation() const
{
    return QStringLiteral("/webhelp/") + nameForLanguage(language) + QStringLiteral("/index.html");
}

void Globals::setUserHome(const BString& folder)
{
    settings.setValue(QLatin1String(kUserFolderKey), folder.toQString());
}

void Globals::setDBHome(const BString& folder)
{
    settings.setValue(QLatin1String(kCatalogFolderKey), folder.toQString());
}
