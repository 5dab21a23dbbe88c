// Opens image files named outside the catalog browser (the command line,
// another start, the Open command, drops): they are shown together in the
// cache catalog's "Opened Files" container. Files the cache catalog knows
// unchanged are added at once; the others are imported into it in the
// background, one import job per folder, and added as they arrive. Work
// queues (".work") add the files they list; plug-in archives (".qmzplug")
// go to the plug-in installer, one question at a time.
//
// The opener deletes itself (deferred) once nothing is awaited; an import
// that never delivers leaves it listening for the rest of the run.
#pragma once

#include "core/base/DbID.h"
#include "tasks/assets/AssetPtr.h"

#include <QObject>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>

class ContainerAsset;
class CFileOpenerSnoop;

class CFileOpener : public QObject
{
    Q_OBJECT

public:
    // One folder's import into the cache catalog.
    struct FolderImport
    {
        QString folder;    // the files' folder, absolute
        QStringList names; // the opened files of it
        quint64 containerId = 0;
        QUuid catalog;
        QUuid job; // the import job, once made
    };
    // What the opener needs of the parts above it; start-up fills them.
    struct Hooks
    {
        // The import settings text that adds the folder's named files in
        // place into the container; empty when no import can be made.
        std::function<QString(const FolderImport& import)> importSettingsText;
        // Installs plug-in archives; it asks before each.
        std::function<void(const QStringList& archives)> installPlugins;
        // Tells the user that the opened files cannot be shown.
        std::function<void(const QString& text)> reportError;
    };
    static void installHooks(const Hooks& hooks);

    // Codes of a container that could not be prepared.
    static constexpr int kNoContainer = 404;
    static constexpr int kNotValidated = 412;

    CFileOpener(const QStringList& files, bool clearContainer);
    ~CFileOpener() override;

    // 0, or the container code that ended the opening.
    int error() const { return m_error; }
    // Files that were imported (per folder, in folder order) and the
    // entries added at once, for the creator and tests.
    const QList<FolderImport>& imports() const { return m_imports; }
    int existingAdded() const { return m_existingAdded; }
    bool isListening() const;
    // The "Opened Files" container's path in the cache catalog, compressed.
    static QString openedFilesPath();
    // Archives handed to the installer wait here while a question is open.
    static QStringList pendingArchives();

public slots:
    void finishAndDelete();
    void doneListening();

private:
    // addArchives, then whether this opener still exists.
    bool addArchivesStillAlive(const QStringList& archives);
    void addArchives(const QStringList& archives);

    std::unique_ptr<CFileOpenerSnoop> m_snoop;
    QList<FolderImport> m_imports;
    int m_existingAdded = 0;
    int m_error = 0;
    bool m_deleting = false;
};
