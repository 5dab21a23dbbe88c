// A version cell's context menu: the main window's grouped browser actions
// (so every entry runs through the same slot as the menu bar), and the two
// submenus that send the selection to a batch or a print queue.
#include "ui/browser/grid/ThumbView.h"

#include "commands/selection/SelectionList.h"
#include "core/state/Globals.h"
#include "library/output/BatchQueue.h"
#include "library/versions/CameraReaderAsset.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/versions/VersionAllocator.h"
#include "library/versions/VersionAsset.h"
#include "cameras/base/CameraReader.h"
#include "tasks/threads/AutoUser.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/frame/ExternalEditor.h"
#include "ui/print/PrintQueue.h"
#include "ui/frame/UberWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QDebug>
#include <QMenu>

namespace {

// The batch queues a user may send to: not the built-in ones, not those of
// an import job.
QList<BatchQueue*> thumbMenuBatchQueues()
{
    QList<BatchQueue*> out;
    if (!globals)
        return out;
    for (BatchQueue* queue : globals->batchQueues())
        if (queue && !BatchQueue::isExcluded(queue) && queue->importJobId.isNull())
            out.append(queue);
    return out;
}

QList<PrintQueue*> thumbMenuPrintQueues()
{
    QList<PrintQueue*> out;
    for (PrintQueue* queue : PrintQueue::queues())
        if (queue && !dynamic_cast<FilePrintBatch*>(queue))
            out.append(queue);
    return out;
}

// Whether the one version's master is a camera raw file; waits for the
// reader when it has not loaded yet.
bool thumbMenuIsRaw(const DbID& id)
{
    VersionAllocator* allocator = VersionAllocator::instance();
    const AssetPtr<VersionAsset> version(allocator ? allocator->findAsset(id) : BaseAssetPtr());
    AutoUser user;
    if (!version || version->waitBlock(user) != 0)
        return false;
    const AssetPtr<ImageMasterAsset> master(version->imageMaster());
    if (!master || master->waitBlock(user) != 0)
        return false;
    const AssetPtr<CameraReaderAsset> reader = master->cameraReaderAsset();
    if (!reader || reader->waitBlock(user) != 0 || !reader->cameraReader())
        return false;
    return reader->cameraReader()->isRAW();
}

void thumbMenuAddGroup(QMenu& menu, TarvelMainWindow* main, int group, const QString& title)
{
    QMenu* sub = menu.addMenu(title);
    if (QActionGroup* actions = main ? main->group(group) : nullptr)
        for (QAction* action : actions->actions())
            sub->addAction(action);
}

} // namespace

void ThumbView::setupVItemMenu(QMenu& menu)
{
    TarvelMainWindow* main = globals ? globals->mainWindow : nullptr;
    if (QAction* edit = ExternalEditor::instance().action())
        menu.addAction(edit);
    thumbMenuAddGroup(menu, main, 0, tr("Edit with Zandrel HDR"));
    enableActions();
    thumbMenuAddGroup(menu, main, 1, tr("Settings"));
    thumbMenuAddGroup(menu, main, 3, tr("Version"));
    thumbMenuAddGroup(menu, main, 2, tr("Stacking"));
    thumbMenuAddGroup(menu, main, 21, tr("XMP"));
    menu.addSeparator();

    // Each entry shows its queue's name as icon text and carries its place
    // in the list; the choice looks the queue up by that name again, since
    // the list may change while the menu is open.
    m_batchMenu = menu.addMenu(tr("Send selected files to batch"));
    const QList<BatchQueue*> batches = thumbMenuBatchQueues();
    for (int i = 0; i < batches.size(); ++i) {
        QAction* entry = m_batchMenu->addAction(QString());
        entry->setIconText(batches.at(i)->name());
        entry->setShortcut(batches.at(i)->hotkey());
        entry->setData(i);
    }
    connect(m_batchMenu.data(), &QMenu::triggered, this,
            [this](QAction* entry) { doSendToBatch(entry->data().toInt()); });
    m_printMenu = menu.addMenu(tr("Send selected files to print"));
    const QList<PrintQueue*> prints = thumbMenuPrintQueues();
    for (int i = 0; i < prints.size(); ++i) {
        QAction* entry = m_printMenu->addAction(QString());
        entry->setIconText(prints.at(i)->name());
        entry->setShortcut(prints.at(i)->hotkey());
        entry->setData(i);
    }
    connect(m_printMenu.data(), &QMenu::triggered, this,
            [this](QAction* entry) { doSendToPrint(entry->data().toInt()); });
}

void ThumbView::setupMenu(QMenu&) {}

void ThumbView::enableActions()
{
    // "Single Raw Photo" merges one camera raw file's exposure range: it is
    // offered for no selection (the menu's cell) or for one raw file. The
    // state stays on the shared action until the next menu sets it.
    TarvelMainWindow* main = globals ? globals->mainWindow : nullptr;
    if (QAction* single = main ? main->action(38) : nullptr) {
        const SelectionRecords selected = m_selection->selected();
        single->setEnabled(selected.isEmpty() || (selected.size() == 1 && thumbMenuIsRaw(selected.first().id)));
    }
}

QAction* ThumbView::sendEntry(QMenu* menu, int index)
{
    if (!menu)
        return nullptr;
    for (QAction* entry : menu->actions())
        if (entry->data().isValid() && entry->data().toInt() == index)
            return entry;
    return nullptr;
}

BatchQueue* ThumbView::batchQueueNamed(const QString& name)
{
    for (BatchQueue* queue : thumbMenuBatchQueues())
        if (queue->name() == name)
            return queue;
    return nullptr;
}

PrintQueue* ThumbView::printQueueNamed(const QString& name)
{
    for (PrintQueue* queue : thumbMenuPrintQueues())
        if (queue->name() == name)
            return queue;
    return nullptr;
}

void ThumbView::doSendToBatch(int id)
{
    QAction* entry = sendEntry(m_batchMenu, id);
    if (!entry)
        return;
    BatchQueue* queue = batchQueueNamed(entry->iconText());
    UberWindow* top = globals ? globals->getTopWindow() : nullptr;
    if (queue && top)
        top->batchSelected(queue);
}

void ThumbView::doSendToPrint(int id)
{
    QAction* entry = sendEntry(m_printMenu, id);
    if (!entry)
        return;
    PrintQueue* queue = printQueueNamed(entry->iconText());
    UberWindow* top = globals ? globals->getTopWindow() : nullptr;
    if (queue && top)
        top->printSelected(queue);
}
