// The two menu commands that bring a catalog in by hand: a new catalog in
// an empty folder, and the catalog of an existing folder.
#include "catalog/engine/DbManager.h"

#include "core/base/BUuid.h"
#include "core/files/FileUtils.h"
#include "core/state/Globals.h"
#include "core/state/UserPrompt.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

DbManager::CommandMessage& commandMessage()
{
    static DbManager::CommandMessage show;
    return show;
}

QString catalogText(const char* text)
{
    return QCoreApplication::translate("DbManager", text);
}

const QString kLastLocationKey = QStringLiteral("/LastPrompt/dbLocation");

// Where the choosers start: the last command's folder, else the default
// catalog folder, made when missing. Empty when `needMade` and it cannot be.
QString chooserStart(bool needMade)
{
    if (!globals)
        return QString();
    const QString last = globals->settings.value(kLastLocationKey).toString();
    if (!last.isEmpty() && QFileInfo::exists(last))
        return last;
    const QString folder = globals->dbHome.toQString();
    if (folder.isEmpty() || QFileInfo::exists(folder))
        return folder;
    const bool made = mkdirRecursive(folder);
    return needMade && !made ? QString() : folder;
}

void rememberLocation(const QString& folder)
{
    if (globals)
        globals->settings.setValue(kLastLocationKey, QFileInfo(folder).absolutePath());
}

QStringList everyEntry(const QDir& dir)
{
    return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Takes out what a failed creation left in `dir` beyond `before`: files, and
// folders only when they are empty, so nothing the user had is touched.
void removeLeftovers(QDir dir, const QStringList& before)
{
    const QSet<QString> kept(before.begin(), before.end());
    for (const QString& name : everyEntry(dir)) {
        if (kept.contains(name))
            continue;
        const QFileInfo info(dir.filePath(name));
        const bool removed = info.isDir() && !info.isSymLink() ? dir.rmdir(name) : dir.remove(name);
        if (!removed)
            qDebug().noquote() << "DbManager::newCatalog - could not remove" << info.filePath();
    }
}

} // namespace

void DbManager::installCommandMessage(CommandMessage show)
{
    commandMessage() = std::move(show);
}

void DbManager::showCommandMessage(const QString& text, double seconds, bool overlay)
{
    if (commandMessage())
        commandMessage()(text, seconds, overlay);
    else
        qDebug().noquote() << text;
}

void DbManager::newCatalog(bool)
{
    const QString chosen = UserPrompt::askFolder(catalogText("Create and Choose new Catalog Folder"), chooserStart(true));
    if (chosen.isEmpty())
        return;
    const QString folder = QDir::cleanPath(chosen);
    const QDir dir(folder);
    // Hidden entries do not count: a folder holding only them is empty.
    for (const QString& name : dir.entryList()) {
        if (name != QLatin1String(".") && name != QLatin1String("..")) {
            UserPrompt::show(UserPrompt::Critical, catalogText("Cannot create a new catalog."),
                             catalogText("The folder specified for the new catalog is not empty.\n New Catalog "
                                         "cancelled.\n\n")
                                 + folder);
            return;
        }
    }
    const QStringList before = everyEntry(dir);
    const QString name = QFileInfo(folder).fileName();
    const DbIndex index =
        open(BString(name), BString(name), BUuid::createUuid(), BString(folder), true, false, true);
    if (index != 0) {
        mount(index);
        showCommandMessage(catalogText("Created new catalog: ") + name, 3.0, false);
    } else {
        // A retry in the same folder must not find it "not empty".
        removeLeftovers(dir, before);
        UserPrompt::show(UserPrompt::Critical, catalogText("Cannot create a new catalog."),
                         catalogText("Unable to create new catalog file.\n New Catalog cancelled.\n\n") + folder);
    }
    rememberLocation(folder);
}

void DbManager::openCatalog(bool)
{
    const QString start = chooserStart(false);
    for (;;) {
        const QString chosen = UserPrompt::askFolder(catalogText("Open existing Catalog Folder"), start);
        if (chosen.isEmpty())
            return;
        const QString folder = QDir::cleanPath(chosen);
        qDebug().noquote() << "Trying to open " << folder;
        const DbIndex index = open(BString(folder), true);
        if (index != 0) {
            mount(index);
            showCommandMessage(catalogText("Opened Catalog: ") + folder, 3.0, false);
            lockCatalog(spec(index));
            rememberLocation(folder);
            return;
        }
        UserPrompt::show(UserPrompt::Critical, catalogText("Cannot open catalog."),
                         catalogText("Unable to open a catalog at:\n") + folder);
    }
}
