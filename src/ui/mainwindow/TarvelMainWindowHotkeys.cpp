// Queue hotkeys: one shortcut for each print and folder queue with a key
// (a batch queue's key is its entry's in the "Export with Batch Preset"
// submenu), the dispatch of a triggered one to the workspace, and the one
// answer to "who holds this key" for every part that assigns keys.
#include "ui/frame/TarvelMainWindow.h"

#include "core/state/FolderQueue.h"
#include "core/state/Globals.h"
#include "core/state/Queue.h"
#include "library/output/BatchQueue.h"
#include "ui/dialogs/CWarningDialog.h"
#include "ui/frame/TarvelMenuBar.h"
#include "ui/workspace/ShortcutSettingsModel.h"
#include "ui/frame/UberWindow.h"

#include <QAction>
#include <QDebug>
#include <QMenu>
#include <QShortcut>

namespace {

QList<BatchQueue*> hotkeyBatchQueues()
{
    return globals ? globals->batchQueues() : QList<BatchQueue*>();
}

QList<Queue*> hotkeyPrintQueues()
{
    const auto& hook = TarvelMainWindow::hooks().printQueues;
    return hook ? hook() : QList<Queue*>();
}

QList<Queue*> hotkeyFolderQueues()
{
    QList<Queue*> queues;
    for (FolderQueue* each : FolderQueue::bookmarks())
        queues.append(each);
    return queues;
}

QString hotkeyText(const QKeySequence& key)
{
    return key.toString(QKeySequence::PortableText);
}

} // namespace

bool TarvelMainWindow::hotkeyInUse(const QKeySequence& key, QString& owner, ShortcutSettingsModel* model)
{
    owner.clear();
    // Clearing a key must never look like taking someone's.
    if (key.isEmpty())
        return false;
    for (auto it = m_queueShortcuts.cbegin(); it != m_queueShortcuts.cend(); ++it) {
        if (it.value()->key() == key) {
            owner = queueNameForHotkey(key);
            return true;
        }
    }
    for (auto it = m_exportPresetHotkeys.cbegin(); it != m_exportPresetHotkeys.cend(); ++it) {
        if (it.value() == key) {
            owner = it.key();
            return true;
        }
    }
    if (hooks().copySetHotkeyInUse && hooks().copySetHotkeyInUse(key, owner))
        return true;
    ShortcutSettingsModel* searched = model ? model : m_shortcuts;
    owner = searched ? searched->keyInUse(key) : QString();
    return !owner.isEmpty();
}

QString TarvelMainWindow::queueNameForHotkey(const QKeySequence& key)
{
    for (BatchQueue* each : hotkeyBatchQueues()) {
        if (each->hotkey() == key)
            return QStringLiteral("Batch|") + each->name();
    }
    for (Queue* each : hotkeyPrintQueues()) {
        if (each->hotkey() == key)
            return QStringLiteral("Print|") + each->name();
    }
    for (Queue* each : hotkeyFolderQueues()) {
        if (each->hotkey() == key)
            return QStringLiteral("Folder|") + each->name();
    }
    if (hooks().copySetNameForHotkey)
        return hooks().copySetNameForHotkey(key);
    return QString();
}

QKeySequence TarvelMainWindow::holderHotkey(const QString& kind, const QString& name)
{
    if (kind.compare(QLatin1String("CopySet"), Qt::CaseInsensitive) == 0)
        return hooks().copySetHotkey ? hooks().copySetHotkey(name) : QKeySequence();
    if (kind.compare(QLatin1String("Batch"), Qt::CaseInsensitive) == 0) {
        for (BatchQueue* each : hotkeyBatchQueues()) {
            if (each->name() == name)
                return each->hotkey();
        }
        return m_exportPresetHotkeys.value(name);
    }
    const QList<Queue*> queues = kind.compare(QLatin1String("Print"), Qt::CaseInsensitive) == 0 ? hotkeyPrintQueues()
                                                                                            : hotkeyFolderQueues();
    for (Queue* each : queues) {
        if (each->name() == name)
            return each->hotkey();
    }
    return QKeySequence();
}

void TarvelMainWindow::beginHotkeyJournal()
{
    m_hotkeyJournal.clear();
    m_journalling = true;
}

void TarvelMainWindow::restoreHotkeyJournal()
{
    m_journalling = false;
    // Newest first, so that a holder changed twice ends with its first key.
    for (int i = m_hotkeyJournal.size() - 1; i >= 0; --i) {
        const HotkeyJournalEntry& entry = m_hotkeyJournal.at(i);
        setHotkeyForQueue(entry.kind, entry.name, entry.key);
    }
    m_hotkeyJournal.clear();
}

void TarvelMainWindow::endHotkeyJournal()
{
    m_journalling = false;
    m_hotkeyJournal.clear();
}

void TarvelMainWindow::setHotkeyForQueue(const QString& kind, const QString& name, const QKeySequence& key)
{
    if (m_journalling)
        m_hotkeyJournal.append({kind, name, holderHotkey(kind, name)});
    if (kind.compare(QLatin1String("Batch"), Qt::CaseInsensitive) == 0) {
        for (BatchQueue* each : hotkeyBatchQueues()) {
            if (each->name() == name) {
                setQueueHotkey(key, each, false);
                break;
            }
        }
        // The submenu entry carries a batch queue's key until the menu is
        // rebuilt from the queues.
        if (m_exportPresetHotkeys.contains(name)) {
            m_exportPresetHotkeys[name] = key;
            for (QAction* entry : m_menuBar->batchPresetMenu()->actions()) {
                if (entry->iconText() == name)
                    entry->setShortcut(key);
            }
        }
        return;
    }
    QList<Queue*> queues;
    if (kind.compare(QLatin1String("Print"), Qt::CaseInsensitive) == 0)
        queues = hotkeyPrintQueues();
    else if (kind.compare(QLatin1String("Folder"), Qt::CaseInsensitive) == 0)
        queues = hotkeyFolderQueues();
    else if (kind.compare(QLatin1String("CopySet"), Qt::CaseInsensitive) == 0) {
        if (hooks().setHotkeyForCopySet)
            hooks().setHotkeyForCopySet(name, key);
        return;
    }
    for (Queue* each : queues) {
        if (each->name() == name) {
            setQueueHotkey(key, each, false);
            return;
        }
    }
}

bool TarvelMainWindow::setQueueHotkey(const QKeySequence& key, Queue* queue, bool showMessage)
{
    if (!queue) {
        qDebug() << "TarvelMainWindow::setQueueHotkey() - queue is NULL";
        return false;
    }
    QString holder;
    if (!key.isEmpty() && hotkeyInUse(key, holder, nullptr)) {
        if (showMessage) {
            CWarningDialog dialog(tr("The shortcut was not set."), QStringLiteral("hotkeyInUse"), this,
                                  tr("The shortcut %1 is being used by %2")
                                      .arg(CWarningDialog::escaped(hotkeyText(key)), CWarningDialog::escaped(holder)));
            dialog.runInform();
        }
        qDebug().noquote() << "The shortcut" << hotkeyText(key) << "is in use by" << QLatin1Char('"') + holder + QLatin1Char('"');
        return false;
    }
    const int oldId = m_queueShortcutIds.value(queue, -1);
    if (oldId != -1) {
        if (QShortcut* old = m_queueShortcuts.take(oldId)) {
            disconnect(old, nullptr, this, nullptr);
            delete old;
        }
    }
    const QKeySequence oldKey = queue->hotkey();
    queue->setHotkey(key);
    // A batch queue's key works through its export submenu entry.
    if (key.isEmpty() || dynamic_cast<BatchQueue*>(queue)) {
        m_queueShortcutIds.insert(queue, -1);
    } else {
        qDebug().noquote() << "Trying to set queue hotkey" << QLatin1Char('"') + hotkeyText(key) + QLatin1Char('"')
                           << "for queue" << QLatin1Char('"') + queue->name() + QLatin1Char('"');
        auto* shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, this, &TarvelMainWindow::doAccel);
        connect(shortcut, &QShortcut::activatedAmbiguously, this, &TarvelMainWindow::doAmbiguous);
        m_queueShortcutIds.insert(queue, shortcut->id());
        m_queueShortcuts.insert(shortcut->id(), shortcut);
    }
    if (oldKey != key && !queue->saveQueue())
        qWarning() << "TarvelMainWindow::setQueueHotkey: the queue" << queue->name() << "could not be saved";
    Queue::notifyItemUpdated(queue);
    return true;
}

void TarvelMainWindow::updateAccelerators()
{
    QList<Queue*> queues = hotkeyPrintQueues();
    queues += hotkeyFolderQueues();
    for (Queue* each : queues) {
        if (each->hotkey().isEmpty()) {
            m_queueShortcutIds.insert(each, 0);
            continue;
        }
        const QKeySequence key = each->hotkey();
        if (setQueueHotkey(key, each, false))
            continue;
        // An earlier queue has the same stored key: this one cannot use it,
        // and its file says so too, so that queue, shortcut and file agree.
        qWarning().noquote() << "TarvelMainWindow::updateAccelerators: the key" << hotkeyText(key) << "of the queue"
                             << QLatin1Char('"') + each->name() + QLatin1Char('"')
                             << "is an earlier queue's; the queue keeps no key";
        m_queueShortcutIds.insert(each, 0);
        each->setHotkey(QKeySequence());
        if (!each->saveQueue())
            qWarning() << "TarvelMainWindow::updateAccelerators: the queue" << each->name() << "could not be saved";
        Queue::notifyItemUpdated(each);
    }
}

void TarvelMainWindow::doAccel()
{
    UberWindow* workspace = globals ? globals->getTopWindow() : m_topWindow;
    auto* shortcut = qobject_cast<QShortcut*>(sender());
    if (!workspace || !shortcut)
        return;
    const int id = shortcut->id();
    bool sent = false;
    for (BatchQueue* each : hotkeyBatchQueues()) {
        if (m_queueShortcutIds.value(each, -1) == id) {
            workspace->batchSelected(each);
            sent = true;
            break;
        }
    }
    for (Queue* each : sent ? QList<Queue*>() : hotkeyPrintQueues()) {
        if (m_queueShortcutIds.value(each, -1) == id) {
            workspace->printSelected(each);
            sent = true;
            break;
        }
    }
    for (Queue* each : sent ? QList<Queue*>() : hotkeyFolderQueues()) {
        if (m_queueShortcutIds.value(each, -1) == id) {
            workspace->folderSelected(each);
            break;
        }
    }
    qDebug().noquote() << "TarvelMainWindow::doAccel()" << QLatin1Char('"') + hotkeyText(shortcut->key()) + QLatin1Char('"');
}

void TarvelMainWindow::doAmbiguous()
{
    // A key two shortcuts share triggers neither queue.
    if (auto* shortcut = qobject_cast<QShortcut*>(sender()))
        qDebug().noquote() << "TarvelMainWindow::doAmbiguous()"
                           << QLatin1Char('"') + hotkeyText(shortcut->key()) + QLatin1Char('"');
}
