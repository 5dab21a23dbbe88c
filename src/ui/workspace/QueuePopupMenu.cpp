#include "ui/workspace/QueuePopupMenu.h"

#include "commands/catalog/BatchQueueCommands.h"
#include "commands/selection/Commander.h"
#include "core/state/Globals.h"
#include "library/output/BatchQueue.h"
#include "ui/base/ModalRunner.h"
#include "ui/frame/HotkeyDialog.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/frame/TarvelMenuBar.h"
#include "ui/print/PrintQueue.h"
#include "ui/workspace/QueueTableView.h"
#include "ui/frame/UberWindow.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

namespace {

QWidget* menuParent()
{
    return globals ? globals->mainWindow : nullptr;
}

void informQueueMenu(const QString& text)
{
    QMessageBox box(QMessageBox::Information, QCoreApplication::translate("QueuePopupMenu", "Zandrel 2"), text,
                    QMessageBox::Ok, menuParent());
    ModalRunner::current().exec(box);
}

} // namespace

QueuePopupMenu::QueuePopupMenu(QWidget* parent, const char* name)
    : QMenu(QString::fromUtf8(name ? name : ""), parent), m_table(qobject_cast<QueueTableView*>(parent))
{
}

bool QueuePopupMenu::isBatchMenu() const
{
    return m_table && m_table->type() == 1;
}

QAction* QueuePopupMenu::addEntry(QMenu* menu, const QString& key, const QString& text, const char* slot)
{
    QAction* action = menu->addAction(text);
    if (slot)
        connect(action, SIGNAL(triggered()), this, slot);
    m_entries.insert(key, action);
    return action;
}

void QueuePopupMenu::initMenu()
{
    addEntry(this, QStringLiteral("Settings"), tr("Settings..."), SLOT(doShow()))
        ->setStatusTip(tr("Change the batch settings"));
    QAction* folder = addEntry(this, QStringLiteral("ProcessFolder"), tr("Process a folder (include subfolders)..."),
                               SLOT(doFolder()));
    folder->setStatusTip(tr("Send every item in a folder and all its subfolders to this batch."));
    folder->setData(true);
    QAction* start = addEntry(this, QStringLiteral("Start"), tr("Start"), SLOT(doStart()));
    if (isBatchMenu()) {
        start->setText(tr("Run"));
        m_jobNameMenu = addMenu(tr("Job Name"));
        addEntry(m_jobNameMenu, QStringLiteral("JobSet"), tr("Set..."), SLOT(doSetJob()))
            ->setStatusTip(tr("Set the job name for this queue"));
        addEntry(m_jobNameMenu, QStringLiteral("JobClear"), tr("Clear"), SLOT(doClearJob()))
            ->setStatusTip(tr("Clear the job name so that you will be prompted for it again."));
        m_destinationMenu = addMenu(tr("Destination Folder"));
        addEntry(m_destinationMenu, QStringLiteral("DestSet"), tr("Set..."), SLOT(doSetDir()))
            ->setToolTip(tr("Set the destination folder for this queue."));
        addEntry(m_destinationMenu, QStringLiteral("DestClear"), tr("Clear"), SLOT(doClearDir()))
            ->setStatusTip(tr("Clear the destination so that you will be prompted for it again."));
    }
    addSeparator();
    QAction* made = addEntry(this, QStringLiteral("NewQueue"), tr("New..."), nullptr);
    if (m_table)
        connect(made, &QAction::triggered, m_table, &QueueTableView::doNew);
    addEntry(this, QStringLiteral("DupQueue"), tr("Duplicate"), SLOT(doDupe()));
    addEntry(this, QStringLiteral("DelQueue"), tr("Delete"), SLOT(doDelete()));
    addEntry(this, QStringLiteral("RenQueue"), tr("Rename"), SLOT(doRename()));
    addEntry(this, QStringLiteral("Hotkey"), tr("Set shortcut..."), SLOT(doHotKey()));
}

void QueuePopupMenu::updateMenu()
{
    Queue* q = m_queue;
    const bool set = q != nullptr;
    for (const char* key : {"Settings", "RenQueue", "DelQueue", "DupQueue", "Hotkey", "Start"})
        m_entries.value(QLatin1String(key))->setEnabled(set);
    // Folder jobs come with the workspace's folder import; until then the
    // entry cannot start one.
    m_entries.value(QStringLiteral("ProcessFolder"))->setEnabled(set && UberWindow::folderJobsAvailable());
    m_entries.value(QStringLiteral("NewQueue"))->setEnabled(true);
    if (isBatchMenu()) {
        auto* batch = dynamic_cast<BatchQueue*>(q);
        m_destinationMenu->setEnabled(set && batch && batch->needsDstDir());
        m_jobNameMenu->setEnabled(set && batch && batch->needsJobName());
        m_destinationMenu->setTitle(batch && !batch->promptedDestination.isNull() ? tr("Destination Folder (set)")
                                                                                  : tr("Destination Folder"));
    } else {
        // The print queue commands may not be there yet.
        const PrintQueueCommandMakers& makers = PrintQueueCommandMakers::current();
        m_entries.value(QStringLiteral("NewQueue"))->setEnabled(bool(makers.makeNew));
        m_entries.value(QStringLiteral("DupQueue"))->setEnabled(set && makers.makeDuplicate);
        m_entries.value(QStringLiteral("DelQueue"))->setEnabled(set && makers.makeDelete);
        m_entries.value(QStringLiteral("RenQueue"))->setEnabled(set && makers.makeRename);
        if (auto* print = dynamic_cast<PrintQueue*>(q)) {
            QAction* start = m_entries.value(QStringLiteral("Start"));
            if (print->isPaused())
                start->setText(tr("Print"));
            start->setEnabled(print->printer() && print->isPaused() && print->isRunnable());
        }
    }
    if (set) {
        QAction* folder = m_entries.value(QStringLiteral("ProcessFolder"));
        const bool noSubfolders = QApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
        folder->setData(!noSubfolders);
        folder->setText(noSubfolders ? tr("Process a folder (no subfolders)...")
                                     : tr("Process a folder (include subfolders)..."));
    }
}

void QueuePopupMenu::doShow()
{
    if (m_queue && m_table)
        m_table->openDialog(m_queue);
}

void QueuePopupMenu::doFolder()
{
    if (!m_queue)
        return;
    auto* action = qobject_cast<QAction*>(sender());
    const bool subfolders = action ? action->data().toBool() : true;
    QString folder;
    auto* batch = dynamic_cast<BatchQueue*>(m_queue);
    auto* print = dynamic_cast<PrintQueue*>(m_queue);
    const QString key = QStringLiteral("/Browser/lastselectedpath");
    if (batch && !batch->needsSrcDir()) {
        folder = batch->srcDir.toQString();
    } else {
        const QString fallback = batch ? batch->srcDir.toQString() : (globals ? globals->dbHome.toQString() : QString());
        const QString start = globals ? globals->settings.value(key, fallback).toString() : fallback;
        folder = ModalRunner::current().chooseFolder(menuParent(), tr("Select a source folder"), start);
        if (folder.isEmpty()) {
            informQueueMenu(tr("The batch was not started"));
            return;
        }
    }
    UberWindow* top = globals ? globals->getTopWindow() : nullptr;
    if (!QFileInfo(folder).isDir() || !top) {
        informQueueMenu(QStringLiteral("The batch was not started"));
        return;
    }
    if (batch)
        top->sendFolderToBatchQueue(folder, batch, subfolders ? 1 : 0);
    else if (print)
        top->sendFolderToPrintQueue(folder, print, subfolders ? 1 : 0);
}

void QueuePopupMenu::doStart()
{
    if (!m_queue)
        return;
    if (auto* batch = dynamic_cast<BatchQueue*>(m_queue)) {
        if (UberWindow* top = globals ? globals->getTopWindow() : nullptr)
            top->batchSelected(batch);
        return;
    }
    auto* print = dynamic_cast<PrintQueue*>(m_queue);
    if (print && print->isPaused() && print->showPrintDialog(true)) {
        print->hitPrintButton();
        print->doPause();
    }
}

void QueuePopupMenu::doDupe()
{
    if (m_queue && m_table)
        m_table->doDupe(m_queue);
}

void QueuePopupMenu::doRename()
{
    if (m_queue && m_table)
        m_table->startRename(m_queue, QueueTableView::NameColumn);
}

void QueuePopupMenu::doDelete()
{
    if (!m_queue)
        return;
    auto* batch = dynamic_cast<BatchQueue*>(m_queue);
    auto* print = dynamic_cast<PrintQueue*>(m_queue);
    if (batch && batch->activeCount() + batch->totalCount() > 0) {
        informQueueMenu(tr("The batch could not be deleted because it contains items."));
        return;
    }
    if (print && print->totalCount() > 0) {
        informQueueMenu(tr("The print batch could not be deleted because it contains items."));
        return;
    }
    QMessageBox confirm(QMessageBox::Question, tr("Confirm delete"),
                        batch ? tr("Are you sure you want to delete this batch?")
                              : tr("Are you sure you want to delete this print batch?"),
                        QMessageBox::Ok | QMessageBox::Cancel, menuParent());
    confirm.setDefaultButton(QMessageBox::Cancel);
    ModalRunner::current().exec(confirm);
    if (confirm.clickedButton() != confirm.button(QMessageBox::Ok))
        return;
    const QString name = m_queue->name();
    if (globals && globals->mainWindow)
        globals->mainWindow->setQueueHotkey(QKeySequence(), m_queue, false);
    BUndoCommand* command = nullptr;
    if (batch) {
        command = new DeleteBatchQueueCommand({batch->queueFilePath()});
    } else if (print && PrintQueueCommandMakers::current().makeDelete) {
        command = PrintQueueCommandMakers::current().makeDelete({print->queueFilePath()});
    }
    if (!command)
        return;
    m_queue = nullptr;
    command->setText(tr("Delete batch '%1'").arg(name));
    Commander::instance()->push(command);
}

void QueuePopupMenu::doHotKey()
{
    if (!m_queue || !globals || !globals->mainWindow)
        return;
    HotkeyDialog dialog(globals->mainWindow, "hotkey", true);
    if (ModalRunner::current().exec(dialog) != QDialog::Accepted)
        return;
    globals->mainWindow->setQueueHotkey(dialog.sequence(), m_queue, true);
    if (TarvelMenuBar* bar = globals->mainWindow->tarvelMenuBar())
        bar->updateExprotPresetMenu();
}

void QueuePopupMenu::doSetJob()
{
    auto* batch = dynamic_cast<BatchQueue*>(m_queue);
    if (!batch)
        return;
    QString name;
    if (!BatchQueueTableView::promptJobName(name)) {
        qDebug().noquote() << "Setting job name cancelled for" << QLatin1Char('"') + batch->name() + QLatin1Char('"');
        return;
    }
    batch->rememberedJobName = name;
}

void QueuePopupMenu::doClearJob()
{
    if (auto* batch = dynamic_cast<BatchQueue*>(m_queue))
        batch->rememberedJobName = QString();
}

void QueuePopupMenu::doSetDir()
{
    auto* batch = dynamic_cast<BatchQueue*>(m_queue);
    if (!batch)
        return;
    qDebug().noquote() << "I think the destDir is" << QLatin1Char('"') + batch->dstDir.toQString() + QLatin1Char('"');
    const QString folder =
        ModalRunner::current().chooseFolder(menuParent(), tr("Select a destination"), batch->dstDir.toQString());
    if (!folder.isEmpty())
        batch->promptedDestination = folder;
}

void QueuePopupMenu::doClearDir()
{
    if (auto* batch = dynamic_cast<BatchQueue*>(m_queue))
        batch->promptedDestination = QString();
}

QueueUberPopupMenu::QueueUberPopupMenu(UberWindow* window, QWidget* parent) : UberPopupMenu(window, parent, nullptr)
{
    QAction* made = addAction(tr("New..."));
    if (auto* table = qobject_cast<QueueTableView*>(parent))
        connect(made, &QAction::triggered, table, &QueueTableView::doNew);
    addSeparator();
    initMenu();
}
