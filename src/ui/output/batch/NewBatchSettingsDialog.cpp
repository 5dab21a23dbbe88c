#include "ui/output/batch/NewBatchSettingsDialog.h"

#include "commands/catalog/BatchQueueCommands.h"
#include "library/output/BatchQueue.h"
#include "library/output/BatchQueuePrompts.h"
#include "ui/output/batch/OutputCopies.h"
#include "ui/output/batch/SettingsDialog.h"

#include <QAction>
#include <QMenu>
#include <QRegExp>
#include <QRegExpValidator>

NewBatchSettingsDialog::NewBatchSettingsDialog(QWidget* parent)
    : QDialog(parent)
    , m_destination(this, nullptr, nullptr, nullptr)
{
    setupUi(this);
    m_destination = DestinationRow(this, m_exportCombo, m_dstDirEdit, m_dstBrowseButton);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    QMenu* menu = m_outputTabs->addTabMenu();
    m_addFile = menu->addAction(tr("Add File Output"));
    m_addCopy = menu->addAction(tr("Add Copy Output"));
    m_addGallery = menu->addAction(tr("Add Gallery Output"));
    // The menu's answer, not the entries' triggered signals: a test's
    // runner answers without the menu emitting anything.
    connect(m_outputTabs->exportTabBar(), &ExportTabBar::addActionChosen, this, [this](QAction* chosen) {
        if (chosen == m_addFile)
            addFileOuput();
        else if (chosen == m_addCopy)
            addCopyOuput();
        else if (chosen == m_addGallery)
            addGalleryOuput();
    });
    connect(m_outputTabs, &QTabWidget::tabCloseRequested, this, &NewBatchSettingsDialog::removeOutputTab);
    m_batchEdit->setValidator(
        new QRegExpValidator(QRegExp(QStringLiteral("^[\\w\\.\\-]+[\\w\\s\\.\\-]*$"), Qt::CaseSensitive), m_batchEdit));
    setWindowTitle(tr("Batch Export Settings"));
}

NewBatchSettingsDialog::~NewBatchSettingsDialog() = default;

SettingsDialog* NewBatchSettingsDialog::outputPage(int index) const
{
    return qobject_cast<SettingsDialog*>(m_outputTabs->widget(index));
}

void NewBatchSettingsDialog::setConfig(const BatchQueue& queue)
{
    const bool fixedOutputs = &queue == BatchQueueBuiltins::downloadQueue() || BatchQueueBuiltins::isExportQueue(&queue);
    if (fixedOutputs) {
        m_batchLabel->hide();
        m_batchEdit->hide();
        m_outputTabs->setAddTabEnable(false);
    } else {
        m_outputTabs->setTabsClosable(true);
        m_outputTabs->setAddTabEnable(true);
    }
    m_batchEdit->setText(queue.name());
    setDstMode(int(queue.dstDirMode));
    m_dstDirEdit->setText(queue.dstDir.toQString());
    // The form's placeholder page.
    if (QWidget* placeholder = findChild<QWidget*>(QStringLiteral("tab"))) {
        m_outputTabs->removeTab(m_outputTabs->indexOf(placeholder));
        delete placeholder;
    }
    for (const OutputFormat* output : queue.outputs) {
        auto* page = new SettingsDialog(OutputFormat::types(output->getType()), m_outputTabs);
        m_outputTabs->insertTab(m_outputTabs->outputCount(), page, QString());
        page->SetConfig(output);
        if (std::unique_ptr<OutputFormat> kept = outputcopies::copyOf(*output))
            m_loaded.emplace(page, std::move(kept));
    }
    if (queue.outputs.isEmpty()) {
        auto* page = new SettingsDialog(OutputFormat::eFile, m_outputTabs);
        m_outputTabs->insertTab(m_outputTabs->outputCount(), page, tr("File"));
        page->DoNew();
    }
    m_outputTabs->setCurrentIndex(0);
}

void NewBatchSettingsDialog::addOutput(OutputFormat::types type, const QString& title)
{
    auto* page = new SettingsDialog(type, m_outputTabs);
    const int index = m_outputTabs->insertTab(m_outputTabs->outputCount(), page, title);
    page->DoAdd();
    m_outputTabs->setCurrentIndex(index);
}

void NewBatchSettingsDialog::addFileOuput()
{
    addOutput(OutputFormat::eFile, tr("File"));
}

void NewBatchSettingsDialog::addCopyOuput()
{
    addOutput(OutputFormat::eCopy, tr("Copy"));
}

void NewBatchSettingsDialog::addGalleryOuput()
{
    addOutput(OutputFormat::eGallery, tr("Gallery"));
}

void NewBatchSettingsDialog::removeOutputTab(int index)
{
    QWidget* page = m_outputTabs->widget(index);
    if (!page || page == m_outputTabs->addTabPage())
        return;
    m_outputTabs->removeTab(index);
    m_loaded.erase(page);
    delete page;
}

void NewBatchSettingsDialog::on_m_exportCombo_currentIndexChanged(int index)
{
    setDstMode(index);
}

void NewBatchSettingsDialog::on_m_dstBrowseButton_pressed()
{
    m_destination.browse();
}

void NewBatchSettingsDialog::on_m_dstDirEdit_textChanged()
{
    m_destination.textChanged();
}

void NewBatchSettingsDialog::on_m_dstDirEdit_editingFinished()
{
    m_destination.editingFinished();
}

void NewBatchSettingsDialog::saveConfig(BatchQueue& queue)
{
    m_destination.settleBeforeSave();
    if (!m_batchEdit->isHidden() && m_batchEdit->text() != queue.name()) {
        // The rename is this dialog's, not an undo step of its own.
        RenameBatchQueueCommand rename(&queue, m_batchEdit->text());
    }
    queue.dstDir = BString(m_destination.text());
    queue.dstDirMode = m_destination.modeToSave();
    if (m_destination.forgetPromptedDestination)
        queue.promptedDestination = QString();
    while (!queue.outputs.isEmpty())
        delete queue.outputs.takeFirst();
    for (int i = 0; i < m_outputTabs->count(); ++i) {
        SettingsDialog* page = outputPage(i);
        if (!page)
            continue;
        const auto loaded = m_loaded.find(page);
        std::unique_ptr<OutputFormat> output =
            outputcopies::baseFor(page->ExportMode(), loaded == m_loaded.end() ? nullptr : loaded->second.get());
        if (!output)
            continue;
        page->SaveConfig(output.get());
        queue.outputs.append(output.release());
        if (page->askForJobChanged)
            queue.rememberedJobName = QString();
    }
}
