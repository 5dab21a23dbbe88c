#include "ui/print/PrintController.h"

#include "commands/selection/Commander.h"
#include "core/files/FileUtils.h"
#include "core/state/UserPrompt.h"
#include "tasks/assets/Allocator.h"
#include "tasks/assets/AssetHub.h"
#include "tasks/threads/ResourceManager.h"
#include "tasks/threads/TMMangler.h"
#include "tasks/threads/TMWaitList.h"
#include "ui/print/PrintPreviewWidget.h"
#include "ui/print/PrintProgressDialog.h"
#include "ui/print/PrintProgressWidget.h"
#include "ui/print/PrintQueue.h"
#include "ui/print/PrinterSystem.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPrinter>
#include <QStandardPaths>

#include <climits>
#include <cstdio>

namespace {

PrintControllerAsset* s_printController = nullptr;
PrintControllerAsset::MessageSink s_printMessageSink;

// The previews' priority: pages render beside what the user looks at.
constexpr int kPrintBasePriority = 110000;

QString qobjectTr(const char* text)
{
    return QCoreApplication::translate("QObject", text);
}

PrintQueue* printQueueWithSerial(quint64 serial)
{
    for (PrintQueue* queue : qAsConst(PrintQueue::queues()))
        if (queue->serial() == serial)
            return queue;
    return nullptr;
}

class NotifyPrintQueuePageComplete : public AssetNotification
{
public:
    NotifyPrintQueuePageComplete(quint64 serial, QSet<int> failed) : m_serial(serial), m_failed(std::move(failed)) {}
    void run() override
    {
        PrintQueue* queue = printQueueWithSerial(m_serial);
        if (!queue)
            return;
        // The printed items go even when the queue was paused meanwhile:
        // kept in the printing list they would print again on its next page.
        const QList<PrintItem*> printed = queue->printingItems();
        QStringList failedNames;
        for (int i = printed.size() - 1; i >= 0; --i) {
            if (m_failed.contains(i)) {
                failedNames.prepend(printed.at(i)->name.toQString());
                queue->returnToWaiting(printed.at(i), false);
            }
        }
        for (int i = 0; i < printed.size(); ++i) {
            if (m_failed.contains(i))
                continue;
            queue->removeItem(printed.at(i), true);
            queue->addCompleted(1);
        }
        if (!failedNames.isEmpty()) {
            PrintNotifications::postError(m_serial, qobjectTr("These images could not be printed and wait in the "
                                                              "queue again:\n%1")
                                                        .arg(failedNames.join(QLatin1Char('\n'))));
            return;
        }
        if (!queue->isPaused())
            PrintControllerAsset::instance()->queueChanged();
    }

private:
    quint64 m_serial;
    QSet<int> m_failed;
};

class NotifyPrintQueueUpdateDialog : public AssetNotification
{
public:
    explicit NotifyPrintQueueUpdateDialog(quint64 serial) : m_serial(serial) {}
    void run() override
    {
        PrintQueue* queue = printQueueWithSerial(m_serial);
        if (queue && !queue->isPaused())
            queue->updateDialog();
    }

private:
    quint64 m_serial;
};

class NotifyPrintQueueError : public AssetNotification
{
public:
    NotifyPrintQueueError(quint64 serial, QString message) : m_serial(serial), m_message(std::move(message)) {}
    void run() override
    {
        PrintQueue* queue = printQueueWithSerial(m_serial);
        if (!queue)
            return;
        queue->handlePrintError();
        queue->dialog()->show();
        UserPrompt::show(UserPrompt::Critical, qobjectTr("Zandrel 2"), m_message);
    }

private:
    quint64 m_serial;
    QString m_message;
};

class NotifyPrintQueueComplete : public AssetNotification
{
public:
    explicit NotifyPrintQueueComplete(quint64 serial) : m_serial(serial) {}
    void run() override
    {
        PrintQueue* queue = printQueueWithSerial(m_serial);
        if (!queue || !queue->completionPending())
            return;
        queue->setCompletionPending(false);
        PrintControllerAsset::showMessage(qobjectTr("Print batch \"%1\" complete.").arg(queue->name()));
        if (queue->fileOutput)
            queue->rebuildPrinter(false);
        if (queue->printer())
            queue->regenLayout();
        if (PrintProgressDialog* dialog = queue->existingDialog()) {
            dialog->form()->m_previewWidget->regenPreview();
            dialog->form()->m_previewWidget->update();
            dialog->enablePrintButton(queue->isPaused());
        }
        PrintControllerAsset::instance()->queueChanged();
    }

private:
    quint64 m_serial;
};

} // namespace

namespace PrintNotifications {

void postPageComplete(quint64 serial, const QSet<int>& failedImages)
{
    AssetHub::instance()->send(new NotifyPrintQueuePageComplete(serial, failedImages));
}

void postUpdateDialog(quint64 serial)
{
    AssetHub::instance()->send(new NotifyPrintQueueUpdateDialog(serial));
}

void postError(quint64 serial, const QString& message)
{
    AssetHub::instance()->send(new NotifyPrintQueueError(serial, message));
}

void postComplete(quint64 serial)
{
    AssetHub::instance()->send(new NotifyPrintQueueComplete(serial));
}

} // namespace PrintNotifications

AssetPtr<PrintControllerAsset> PrintControllerAsset::instance()
{
    // Made once and never let go: it lives until the program ends.
    static const AssetPtr<PrintControllerAsset>* const controller = [] {
        auto* made = new AssetPtr<PrintControllerAsset>(new PrintControllerAsset);
        s_printController = made->get();
        PrintQueue::installControllerWake([] { PrintControllerAsset::instance()->queueChanged(); });
        return made;
    }();
    return *controller;
}

PrintControllerAsset* PrintControllerAsset::existing()
{
    return s_printController;
}

PrintControllerAsset::PrintControllerAsset() : Asset(BaseAssetPtr(), Asset::s_allocator)
{
    setBasePriority(kPrintBasePriority);
    m_ownRequestor.setBasePriority(INT_MAX);
    m_ownRequestor.addTask(this, 0);
}

PrintControllerAsset::~PrintControllerAsset()
{
    m_ownRequestor.removeTask(this, false);
}

TMResource* PrintControllerAsset::resource() const
{
    return ResourceManager::gui();
}

void PrintControllerAsset::installMessageSink(MessageSink sink)
{
    s_printMessageSink = std::move(sink);
}

void PrintControllerAsset::showMessage(const QString& text)
{
    if (s_printMessageSink)
        s_printMessageSink(text);
    else
        Commander::instance()->showMessage(text, 2.0, false);
}

void PrintControllerAsset::queueChanged()
{
    TMWaitList* list = waitList();
    list->lock();
    if (!isQueued())
        TMMangler::instance()->run(this, true);
    list->unlock();
}

void PrintControllerAsset::assetComplete(const BaseAssetPtr& asset, int error)
{
    if (error != 0)
        qDebug() << "PrintControllerAsset: a page ended with" << error;
    if (m_page && asset.get() == m_page.get())
        m_page = AssetPtr<PrintPageAsset>();
    removeAsset(asset);
}

void PrintControllerAsset::takePageItems(PrintQueue* queue, int perPage)
{
    QList<PrintItem*> cleared;
    for (PrintItem* item : queue->waitingItems())
        if (item->clearedToPrint && cleared.size() < perPage)
            cleared.append(item);
    for (PrintItem* item : qAsConst(cleared))
        queue->makeActiveItem(item);
}

void PrintControllerAsset::finishRun(PrintQueue* queue)
{
    queue->setCompletionPending(true);
    PrintNotifications::postComplete(queue->serial());
}

void PrintControllerAsset::endJob()
{
    if (!m_painter.isActive())
        return;
    m_painter.end();
    const QString pdf = m_jobPdf;
    const QString target = m_postScriptTarget;
    PrintQueue* queue = m_jobQueue;
    m_jobPdf.clear();
    m_postScriptTarget.clear();
    m_jobQueue = nullptr;
    if (target.isEmpty())
        return;
    // Qt writes PDF only: the run's PDF becomes the PostScript file,
    // written beside it and renamed over the target once complete.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftops"));
    const QString partial = target + QStringLiteral(".part");
    bool converted = false;
    if (tool.isEmpty()) {
        qWarning("PrintControllerAsset::endJob: pdftops is not installed");
    } else {
        QProcess process;
        process.start(tool, {QStringLiteral("-level2"), QFileInfo(pdf).absoluteFilePath(),
                             QFileInfo(partial).absoluteFilePath()});
        converted = process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit
                    && process.exitCode() == 0 && QFileInfo(partial).size() > 0;
        if (!converted)
            qWarning().noquote() << QStringLiteral("PrintControllerAsset::endJob: pdftops failed for %1: %2")
                                        .arg(target, QString::fromLocal8Bit(process.readAllStandardError()));
    }
    QFile::remove(pdf);
    if (converted && std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) != 0) {
        qWarning().noquote() << QStringLiteral("PrintControllerAsset::endJob: cannot rename %1 to %2").arg(partial, target);
        converted = false;
    }
    if (!converted) {
        QFile::remove(partial);
        if (queue)
            PrintNotifications::postError(queue->serial(),
                                          qobjectTr("The PostScript file %1 could not be written.").arg(target));
    }
}

TMReturnStatus PrintControllerAsset::run()
{
    TMWaitList* list = waitList();
    list->lock();
    const auto done = [list] {
        list->setError(0);
        return TMReturnStatus(TMReturnStatus::Done, list);
    };
    if (m_current)
        return done();

    const QList<PrintQueue*> queues = PrintQueue::queues();
    const int last = queues.indexOf(m_last);
    const int start = last < 0 ? 0 : last;
    PrintQueue* chosen = nullptr;
    for (int k = 0; k < queues.size() && !chosen; ++k) {
        PrintQueue* candidate = queues.at((start + k) % queues.size());
        if (candidate->hasWorkToDo())
            chosen = candidate;
    }
    if (last < 0)
        m_last = nullptr;
    if (chosen && m_last && chosen != m_last) {
        endJob();
        finishRun(m_last);
        m_last = nullptr;
    }
    if (!chosen) {
        if (m_last)
            finishRun(m_last);
        m_last = nullptr;
        endJob();
        return done();
    }

    PrintQueue* q = chosen;
    m_current = q;
    PrintLayout* layout = q->layout();
    const int n = layout ? layout->numImages() : 0;
    bool ready = false;
    for (const PrintItem* item : q->waitingItems())
        ready = ready || item->clearedToPrint;
    ready = ready && n > 0;
    q->updateDialog();
    if (!ready) {
        finishRun(q);
        m_last = nullptr;
        m_current = nullptr;
        endJob();
        return done();
    }
    QPrinter* printer = q->printer();
    if (m_fileJob && q == m_last && m_painter.isActive()) {
        takePageItems(q, n);
        q->updateDialog();
        printer->newPage();
    } else {
        endJob();
        q->setCompletionPending(false);
        m_fileJob = q->fileOutput;
        if (q->fileOutput) {
            q->enablePrintingToFile(true);
            const QString target = ::uniqueName(q->fileName);
            if (target.endsWith(QLatin1String(".ps"), Qt::CaseInsensitive)) {
                m_postScriptTarget = target;
                m_jobPdf = target + QStringLiteral(".pdf.part");
            } else {
                m_jobPdf = target;
            }
            printer->setOutputFileName(m_jobPdf);
            printer->setOutputFormat(QPrinter::PdfFormat);
        } else {
            PrinterSystem::current().prepareJob(*printer);
        }
        printer->setDocName(q->name());
        printer->setCreator(QStringLiteral("Zandrel 2 ") + QCoreApplication::applicationVersion());
        printer->setResolution(q->dpi);
        if (!m_painter.begin(printer)) {
            QString message = qobjectTr("A printing error has occurred. Printing cancelled.");
            if (!printer->outputFileName().isEmpty())
                message += qobjectTr("\nPerhaps you do not have write access to %1?").arg(printer->outputFileName());
            qWarning().noquote() << QStringLiteral("PrintControllerAsset::run: \"%1\"").arg(message);
            m_postScriptTarget.clear();
            m_jobPdf.clear();
            PrintNotifications::postError(q->serial(), message);
            m_last = nullptr;
            m_current = nullptr;
            return done();
        }
        m_jobQueue = q;
        takePageItems(q, n);
        q->updateDialog();
    }
    qDebug("PRINT: Let's make a PrintPageAsset and start it rocking");
    m_page = AssetPtr<PrintPageAsset>(new PrintPageAsset(q, &m_painter, nullptr));
    addAsset(BaseAssetPtr(m_page.get()), 0);
    startAsset(BaseAssetPtr(m_page.get()));
    PrintNotifications::postUpdateDialog(q->serial());
    return done();
}

void PrintControllerAsset::assetDone(const PrintQueue*)
{
    TMWaitList* list = waitList();
    list->lock();
    if (!m_fileJob)
        endJob();
    const QSet<int> failed = m_page ? m_page->failedImages() : QSet<int>();
    m_last = m_current;
    m_current = nullptr;
    if (m_last)
        PrintNotifications::postPageComplete(m_last->serial(), failed);
    list->unlock();
}

void PrintControllerAsset::queueDestroyed(PrintQueue* queue)
{
    if (queue != m_current && queue != m_last && queue != m_jobQueue)
        return;
    if (m_page && m_page->queue() == queue)
        m_page->forgetQueue();
    endJob();
    const bool wasPrinting = queue == m_current;
    if (m_current == queue)
        m_current = nullptr;
    if (m_last == queue)
        m_last = nullptr;
    if (wasPrinting)
        queueChanged();
}

void PrintControllerAsset::printerReplaced(PrintQueue* queue)
{
    if (queue != m_jobQueue)
        return;
    if (m_page && m_page->queue() == queue && m_current == queue) {
        // The page is not finished: its items wait to print again.
        m_page->forgetQueue();
        const QList<PrintItem*> printing = queue->printingItems();
        for (int i = printing.size() - 1; i >= 0; --i)
            queue->returnToWaiting(printing.at(i), true);
    }
    endJob();
    if (m_current == queue)
        m_current = nullptr;
    m_last = nullptr;
}
