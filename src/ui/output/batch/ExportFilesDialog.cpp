#include "ui/output/batch/ExportFilesDialog.h"

#include "commands/selection/ActOnVersions.h"
#include "commands/selection/SelectionList.h"
#include "library/output/BatchQueue.h"
#include "ui/output/batch/OutputCopies.h"
#include "ui/output/batch/SettingsDialog.h"

ExportFilesDialog::ExportFilesDialog(QWidget* parent)
    : QDialog(parent)
    , m_destination(this, nullptr, nullptr, nullptr)
{
    setupUi(this);
    m_destination = DestinationRow(this, m_exportCombo, m_exportPathEdit, m_browseButton);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

ExportFilesDialog::~ExportFilesDialog()
{
    delete m_page;
}

void ExportFilesDialog::setConfig(const BatchQueue& queue)
{
    SelectionList* top = ActOnVersions::topSelection();
    const int selected = top ? top->selected().size() : 0;
    setWindowTitle(queue.name() + tr("  - Selected : %1").arg(selected));
    setDstMode(int(queue.dstDirMode));
    m_exportPathEdit->setText(queue.dstDir.toQString());
    const OutputFormat::types type = BatchQueue::outputTypeOf(BatchQueue::exportModes(queue.exportMode));
    m_page = new SettingsDialog(type, widget);
    if (!queue.outputs.isEmpty() && queue.outputs.first()->getType() == type) {
        m_page->SetConfig(queue.outputs.first());
        m_loaded = outputcopies::copyOf(*queue.outputs.first());
    } else {
        m_page->DoAdd();
    }
    gridLayout_2->addWidget(m_page);
}

void ExportFilesDialog::saveConfig(BatchQueue& queue)
{
    m_destination.settleBeforeSave();
    queue.dstDir = BString(m_destination.text());
    queue.dstDirMode = m_destination.modeToSave();
    if (m_destination.forgetPromptedDestination)
        queue.promptedDestination = QString();
    while (!queue.outputs.isEmpty())
        delete queue.outputs.takeFirst();
    if (!m_page)
        return;
    std::unique_ptr<OutputFormat> output =
        outputcopies::baseFor(BatchQueue::outputTypeOf(BatchQueue::exportModes(queue.exportMode)), m_loaded.get());
    m_page->SaveConfig(output.get());
    queue.outputs.append(output.release());
    if (m_page->askForJobChanged)
        queue.rememberedJobName = QString();
}

void ExportFilesDialog::on_m_exportCombo_currentIndexChanged(int index)
{
    setDstMode(index);
}

void ExportFilesDialog::on_m_browseButton_pressed()
{
    m_destination.browse();
}

void ExportFilesDialog::on_m_exportPathEdit_textChanged()
{
    m_destination.textChanged();
}

void ExportFilesDialog::on_m_exportPathEdit_editingFinished()
{
    m_destination.editingFinished();
}
