#include "ui/workspace/QueueTableView.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/ContainerTable.h"
#include "catalog/joined/MasterTable.h"
#include "commands/selection/Commander.h"
#include "core/base/ContainerChildItem.h"
#include "core/state/Globals.h"
#include "library/output/BatchItem.h"
#include "library/output/BatchQueue.h"
#include "library/output/Rename.h"
#include "ui/base/ModalRunner.h"
#include "ui/dialogs/CWarningDialog.h"
#include "ui/dialogs/SmallDialogs.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/print/PrintController.h"
#include "ui/print/PrintQueue.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QProgressDialog>
#include <QSet>

#include <memory>

namespace {

QWidget* sendParent()
{
    return globals ? globals->mainWindow : nullptr;
}

void refuseBatch(const QString& id, const QString& detail)
{
    CWarningDialog warning(QCoreApplication::translate("BatchQueueTableView", "The batch was not processed."), id,
                           sendParent(), detail, QString(), QString());
    warning.runInform();
}

bool readEntry(const HID& entry, ContainerChildItem& row)
{
    row = ContainerChildItem();
    row.hid = entry;
    return entry.isComplete() && CatalogTables::instance().containerTable().getItemByHid(row);
}

// A progress dialog shown only when the work takes longer than two seconds.
std::unique_ptr<QProgressDialog> sendProgress(int count)
{
    auto progress = std::make_unique<QProgressDialog>(
        QCoreApplication::translate("BatchQueueTableView", "Preparing images..."),
        QCoreApplication::translate("BatchQueueTableView", "Cancel"), 0, count, sendParent());
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumDuration(2000);
    return progress;
}

} // namespace

bool BatchQueueTableView::promptJobName(QString& name)
{
    QSettings* settings = globals ? &globals->settings : nullptr;
    const QString remembered =
        settings ? settings->value(QStringLiteral("/Dialogs/JobNamePrompt/jobName"), QStringLiteral("jobname")).toString()
                 : QStringLiteral("jobname");
    const bool reset = settings && settings->value(QStringLiteral("/Dialogs/JobNamePrompt/ResetJobSeq"), false).toBool();
    JobNamePrompt prompt(nullptr, "jobname", false, {});
    prompt.m_JobNameCombo->setCurrentText(remembered);
    prompt.m_resetJobSeq->setChecked(reset);
    if (ModalRunner::current().exec(prompt) != QDialog::Accepted)
        return false;
    name = prompt.m_JobNameCombo->currentText();
    const bool resetNow = prompt.m_resetJobSeq->isChecked();
    if (resetNow && globals && globals->renamer) {
        Rename* renamer = globals->renamer;
        if (renamer->sessionStart(false, false)) {
            renamer->counters.insert(QStringLiteral("job:") + name, 1);
            renamer->sessionEnd();
        }
    }
    if (settings) {
        settings->setValue(QStringLiteral("/Dialogs/JobNamePrompt/jobName"), name);
        settings->setValue(QStringLiteral("/Dialogs/JobNamePrompt/ResetJobSeq"), resetNow);
    }
    return true;
}

void BatchQueueTableView::staticQueueItems(const QStringList&, QList<HID> items, BatchQueue* queue, bool interactive)
{
    if (!queue)
        return;
    QString jobName;
    QString destination = queue->dstDir.toQString();
    if (queue->needsJobName()) {
        if (!queue->rememberedJobName.isNull()) {
            jobName = queue->rememberedJobName;
        } else {
            if (!promptJobName(jobName)) {
                refuseBatch(QStringLiteral("batchNoJobName"), tr("Please enter a job name."));
                return;
            }
            if (!queue->askForJob)
                queue->rememberedJobName = jobName;
        }
    }
    if (queue->needsDstDir()) {
        if (!queue->promptedDestination.isNull()) {
            destination = queue->promptedDestination;
        } else {
            QString start = destination;
            if (start.isEmpty() && globals)
                start = globals->settings.value(QStringLiteral("/LastPrompt/destDirName")).toString();
            if (start.isEmpty() && globals)
                start = globals->dbHome.toQString();
            const QString chosen = ModalRunner::current().chooseFolder(sendParent(), tr("Select a destination"), start);
            if (chosen.isEmpty()) {
                refuseBatch(QStringLiteral("batchNoDestDir"), tr("Please choose a destination."));
                return;
            }
            destination = chosen;
            if (globals)
                globals->settings.setValue(QStringLiteral("/LastPrompt/destDirName"), chosen);
            queue->promptedDestination = queue->dstDirMode == BatchQueue::eAskOnce ? chosen : QString();
        }
    }
    if (!queue->promptForLibrary(false)) {
        refuseBatch(QStringLiteral("batchNoLibrary"), tr("Please choose a library."));
        return;
    }
    std::unique_ptr<QProgressDialog> progress = interactive ? sendProgress(items.size()) : nullptr;

    // Copy outputs copy master files: the master version of each picked
    // version's master comes along, marked as a copy pass, and when every
    // output is a copy the picked other versions stay behind.
    QList<HID> added;
    QSet<HID> addedSet;
    bool anyCopy = false;
    bool allCopies = !queue->outputs.isEmpty();
    for (const OutputFormat* output : queue->outputs) {
        const bool copy = output->getType() == OutputFormat::eCopy;
        anyCopy = anyCopy || copy;
        allCopies = allCopies && copy;
    }
    if (anyCopy) {
        // Sets beside the lists: a folder job may send tens of thousands.
        const QSet<HID> given(items.cbegin(), items.cend());
        QSet<HID> removed;
        for (const HID& entry : qAsConst(items)) {
            ContainerChildItem row;
            if (!readEntry(entry, row)) {
                qDebug() << "Could not add hid to batchqueue:" << entry;
                continue;
            }
            const HID master = CatalogTables::instance().masterTable().getItem(row.master).masterVersionHID;
            if (!master.isComplete() || master == entry)
                continue;
            if (!given.contains(master) && !addedSet.contains(master)) {
                added << master;
                addedSet.insert(master);
            }
            if (allCopies)
                removed.insert(entry);
        }
        if (!removed.isEmpty()) {
            QList<HID> kept;
            kept.reserve(items.size());
            for (const HID& entry : qAsConst(items)) {
                if (!removed.contains(entry))
                    kept << entry;
            }
            items = kept;
        }
        items += added;
    }

    const QString itemQueueName =
        queue->itemDisplayName.toQString().isEmpty() ? queue->name() : queue->itemDisplayName.toQString();
    int queued = 0;
    int step = 0;
    for (const HID& entry : qAsConst(items)) {
        ContainerChildItem row;
        if (!readEntry(entry, row)) {
            qDebug() << "Could not add hid to batchqueue:" << entry;
            continue;
        }
        auto* item = new BatchItem;
        item->versionID = row.childID;
        item->entryID = entry;
        item->queue = queue;
        item->relativeDestination = queue->dstDirMode == BatchQueue::eRelative;
        item->queueName = BString(itemQueueName);
        item->jobName = BString(jobName);
        item->forcedMipLevel = queue->forcedMipLevel;
        item->destinationFolder = BString(destination);
        item->copyPass = addedSet.contains(entry);
        queue->queueItem(item);
        ++queued;
        if (progress) {
            if (step % 10 == 0)
                progress->setValue(queued);
            if (progress->wasCanceled())
                break;
        }
        ++step;
    }
    if (progress) {
        progress->setValue(items.size());
        if (queued > 0)
            Commander::instance()->showMessage(tr("%1 versions sent to %2 batch").arg(queued).arg(queue->name()), 2.0,
                                               false);
    }
}

void PrintQueueTableView::staticQueueItems(const QStringList&, QList<HID> items, PrintQueue* queue, bool interactive)
{
    if (!queue)
        return;
    if (!queue->printer())
        queue->rebuildPrinter(true);
    const int submission = queue->nextSubmission();
    if (queue->totalCount() == 0)
        queue->setPartialPage(!queue->continuousPrinting());
    std::unique_ptr<QProgressDialog> progress = interactive ? sendProgress(items.size()) : nullptr;
    int queued = 0;
    int step = 0;
    for (const HID& entry : qAsConst(items)) {
        ContainerChildItem row;
        if (!readEntry(entry, row)) {
            qDebug() << "Could not add hid to printqueue:" << entry;
            continue;
        }
        auto* item = new PrintItem;
        item->name = row.name;
        item->version = row.childID;
        item->entry = entry;
        item->clearedToPrint = false;
        item->batch = submission;
        queue->queueItem(item);
        ++queued;
        if (progress) {
            if (step % 10 == 0)
                progress->setValue(queued);
            if (progress->wasCanceled())
                break;
        }
        ++step;
    }
    queue->updateDialog();
    if (progress) {
        progress->setValue(items.size());
        if (queued > 0)
            Commander::instance()->showMessage(tr("%1 versions sent to %2 print batch").arg(queued).arg(queue->name()),
                                               2.0, false);
    }
    queue->checkShowPrintDialog();
    PrintControllerAsset::instance()->queueChanged();
}
