#include "output/BuiltinQueues.h"

#include "core/state/Globals.h"
#include "library/thumbs/PreviewManager.h"
#include "library/output/BatchQueuePrompts.h"
#include "library/output/Rename.h"
#include "output/BatchControllerAsset.h"
#include "output/RoundtripQueue.h"
#include "tasks/assets/WorkieHub.h"
#include "ui/base/ModalRunner.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/frame/ExternalEditor.h"
#include "ui/output/batch/ExportFilesDialog.h"

#include <QCoreApplication>
#include <QKeySequence>

#include <mutex>

struct BuiltinQueueStore
{
    // Made on first use, and again on the first use after shut-down
    // destroyed them (each start-up that follows a shut-down has its own).
    std::mutex lock;
    FileExportBatch* exports[3] = {nullptr, nullptr, nullptr};
    FileDownloadBatch* download = nullptr;

    static BuiltinQueueStore& get()
    {
        static BuiltinQueueStore store;
        return store;
    }
    void destroy()
    {
        std::lock_guard<std::mutex> locker(lock);
        for (FileExportBatch*& queue : exports) {
            delete queue;
            queue = nullptr;
        }
        delete download;
        download = nullptr;
    }
};

namespace {

QString userFolderFile(const char* name)
{
    return (globals ? globals->userHome.toQString() : QString()) + QLatin1String(name);
}

QString exportName(BatchQueue::exportModes mode)
{
    switch (mode) {
    case BatchQueue::eExportCopy: return QCoreApplication::translate("FileExportBatch", "Make a Copy");
    case BatchQueue::eExportGallery: return QCoreApplication::translate("FileExportBatch", "Create a Web Gallery");
    default: return QCoreApplication::translate("FileExportBatch", "Export Files");
    }
}

} // namespace

FileExportBatch::FileExportBatch(exportModes mode) : BatchQueue(BString(QString("")))
{
    static const char* const kFiles[] = {"/ExportFiles.batch", "/MakeCopy.batch", "/CreateGallery.batch"};
    m_file = userFolderFile(kFiles[mode]);
    Init();
    setName(exportName(mode));
    exportMode = mode;
}

FileExportBatch::~FileExportBatch() = default;

BatchQueue* FileExportBatch::instance(exportModes mode)
{
    BuiltinQueueStore& store = BuiltinQueueStore::get();
    std::lock_guard<std::mutex> locker(store.lock);
    if (!store.exports[0]) {
        for (int m = 0; m < 3; ++m)
            store.exports[m] = new FileExportBatch(exportModes(m));
    }
    return store.exports[mode];
}

bool FileExportBatch::Init()
{
    const bool loaded = loadQueue(m_file, this);
    setHotkey(QKeySequence());
    return loaded;
}

bool FileExportBatch::isOnHeap()
{
    return false;
}

QString FileExportBatch::queueFilePath()
{
    return m_file;
}

int FileExportBatch::showDialog()
{
    ExportFilesDialog dialog(globals ? globals->mainWindow : nullptr);
    dialog.setConfig(*this);
    const int result = ModalRunner::current().exec(dialog);
    if (result == QDialog::Accepted)
        dialog.saveConfig(*this);
    return result;
}

FileDownloadBatch::FileDownloadBatch() : BatchQueue(BString(QStringLiteral("Download")))
{
    m_file = userFolderFile("/Download.batch");
    Init();
}

FileDownloadBatch::~FileDownloadBatch() = default;

BatchQueue* FileDownloadBatch::instance()
{
    BuiltinQueueStore& store = BuiltinQueueStore::get();
    std::lock_guard<std::mutex> locker(store.lock);
    if (!store.download)
        store.download = new FileDownloadBatch;
    return store.download;
}

bool FileDownloadBatch::Init()
{
    const bool loaded = loadQueue(m_file, this);
    setName(QCoreApplication::translate("FileDownloadBatch", "Download"));
    setHotkey(QKeySequence());
    return loaded;
}

bool FileDownloadBatch::isOnHeap()
{
    return false;
}

QString FileDownloadBatch::queueFilePath()
{
    return m_file;
}

namespace BatchOutput {

void install()
{
    BatchQueue::setBuiltinQueues({PreviewManager::instance(), FileExportBatch::instance(BatchQueue::eExportFiles),
                                  FileExportBatch::instance(BatchQueue::eExportCopy),
                                  FileExportBatch::instance(BatchQueue::eExportGallery), FileDownloadBatch::instance(),
                                  RoundtripQueue::instance()});
    // The round trip takes the editor's output settings now and at every save.
    ExternalEditor::setSettingsReceiver(
        [](const ExternalEditor::EditorSettings& settings) { RoundtripQueue::instance()->setSettings(settings); });
    RoundtripQueue::instance()->setSettings(ExternalEditor::instance().settings());
    BatchQueue::installRegistryRules();
    // The user interface finds the hidden queues here.
    BatchQueueBuiltins lookups;
    lookups.exportQueueOf = [](int mode) { return FileExportBatch::instance(BatchQueue::exportModes(mode)); };
    lookups.downloadQueueOf = [] { return FileDownloadBatch::instance(); };
    lookups.roundtripQueueOf = [] { return RoundtripQueue::instance(); };
    BatchQueueBuiltins::install(lookups);
    // Output names come from the items' own outputs.
    Rename::installItemReader(&BatchItem::readForRename);
    // Made here, on the GUI thread, before any queue wakes it.
    BatchControllerAsset::instance();
    WorkieHub::setBatchControllerWake([] { BatchControllerAsset::instance()->queueChanged(); });
}

void shutDown()
{
    WorkieHub::setBatchControllerWake(nullptr);
    if (globals) {
        // The user's queues live on the heap; the static ones are the
        // built-in queues' own.
        for (BatchQueue* queue : globals->batchQueues()) {
            globals->removeBatchQueue(queue);
            if (queue->isOnHeap() && !BatchQueue::isExcluded(queue))
                delete queue;
        }
    }
    BatchQueue::setBuiltinQueues({});
    BatchQueueBuiltins::install({});
    ExternalEditor::setSettingsReceiver(nullptr);
    BuiltinQueueStore::get().destroy();
    RoundtripQueue::destroyInstance();
}

} // namespace BatchOutput
