#include "ui/frame/ImportDialog.h"

#include "catalog/engine/DbManager.h"
#include "catalog/engine/DbSpec.h"
#include "core/state/Globals.h"
#include "core/state/Queue.h"
#include "library/output/BatchQueue.h"
#include "ui/base/ModalRunner.h"
#include "ui/print/PrintQueue.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace {

const char* const kImportRecurseKey = "/Dialogs/Import/Recurse";

// A catalog's root container, which receives an import.
constexpr quint64 kImportRootContainer = 1;

QSettings* importDialogPreferences()
{
    return globals ? &globals->settings : nullptr;
}

} // namespace

const QString ImportDialog::kSelectedFiles = QStringLiteral("::selectedFiles::");

ImportDialog::ImportDialog(QWidget* parent, const QString& source)
    : QDialog(parent), m_source(source), m_selectedFiles(source == kSelectedFiles)
{
    setWindowTitle(tr("Import"));
    setObjectName(QStringLiteral("ImportDialog"));
    auto* form = new QFormLayout;

    m_sourceButton = new QPushButton(m_selectedFiles ? tr("(Selected files)") : source, this);
    m_sourceButton->setObjectName(QStringLiteral("sourceButton"));
    m_sourceButton->setEnabled(!m_selectedFiles);
    connect(m_sourceButton, &QPushButton::clicked, this, &ImportDialog::chooseSource);
    form->addRow(tr("Source:"), m_sourceButton);
    recurseSubfolders = new QCheckBox(tr("Include subfolders"), this);
    recurseSubfolders->setObjectName(QStringLiteral("recurseSubfolders"));
    if (m_selectedFiles) {
        recurseSubfolders->setChecked(false);
        recurseSubfolders->setEnabled(false);
    } else if (QSettings* prefs = importDialogPreferences()) {
        recurseSubfolders->setChecked(prefs->value(QLatin1String(kImportRecurseKey), false).toBool());
    }
    form->addRow(QString(), recurseSubfolders);

    // Only catalogs the user made can receive files: not the cache of
    // browsed folders.
    m_catalog = new QComboBox(this);
    m_catalog->setObjectName(QStringLiteral("catalogCombo"));
    for (DbIndex index : DbManager::instance()->mountedIndices()) {
        if (index == DbManager::s_tmpDb)
            continue;
        const DbSpec spec = DbManager::instance()->spec(index);
        if (spec == DbSpec::Invalid)
            continue;
        m_catalog->addItem(spec.name.toQString(), spec.guid.toString());
    }
    form->addRow(tr("Catalog:"), m_catalog);

    m_moveCopy = new QComboBox(this);
    m_moveCopy->setObjectName(QStringLiteral("moveCopyCombo"));
    m_moveCopy->addItems({tr("Move into the catalog folder"), tr("Copy into the catalog folder"),
                          tr("Add in place")});
    form->addRow(tr("Files:"), m_moveCopy);
    m_organize = new QComboBox(this);
    m_organize->setObjectName(QStringLiteral("organizeCombo"));
    m_organize->addItems({tr("Keep the folders"), tr("All in one folder"), tr("One folder named by the template")});
    form->addRow(tr("Folders:"), m_organize);
    m_folderTemplate = new QLineEdit(this);
    m_folderTemplate->setObjectName(QStringLiteral("folderTemplateEdit"));
    form->addRow(tr("Folder template:"), m_folderTemplate);
    m_renameOn = new QCheckBox(tr("Rename files"), this);
    m_renameOn->setObjectName(QStringLiteral("renameCheck"));
    form->addRow(QString(), m_renameOn);
    m_fileTemplate = new QLineEdit(this);
    m_fileTemplate->setObjectName(QStringLiteral("fileTemplateEdit"));
    form->addRow(tr("File name template:"), m_fileTemplate);
    m_keywords = new QLineEdit(this);
    m_keywords->setObjectName(QStringLiteral("keywordsEdit"));
    form->addRow(tr("Keywords:"), m_keywords);
    m_jobName = new QLineEdit(this);
    m_jobName->setObjectName(QStringLiteral("jobNameEdit"));
    form->addRow(tr("Job name:"), m_jobName);
    m_presets = new QLineEdit(this);
    m_presets->setObjectName(QStringLiteral("presetsEdit"));
    m_presets->setPlaceholderText(tr("Preset names, separated by commas"));
    form->addRow(tr("Presets:"), m_presets);
    m_queueType = new QComboBox(this);
    m_queueType->setObjectName(QStringLiteral("queueTypeCombo"));
    m_queueType->addItems({tr("None"), tr("Batch queue"), tr("Print queue")});
    form->addRow(tr("Send to:"), m_queueType);
    m_queueName = new QComboBox(this);
    m_queueName->setObjectName(QStringLiteral("queueNameCombo"));
    form->addRow(tr("Queue:"), m_queueName);
    m_queueOnlyNew = new QCheckBox(tr("Send only images new to the catalog"), this);
    m_queueOnlyNew->setObjectName(QStringLiteral("queueOnlyNewCheck"));
    form->addRow(QString(), m_queueOnlyNew);
    connect(m_queueType, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ImportDialog::fillQueueNames);
    connect(m_renameOn, &QCheckBox::toggled, m_fileTemplate, &QWidget::setEnabled);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Import"));
    buttons->button(QDialogButtonBox::Ok)->setEnabled(m_catalog->count() > 0);
    connect(buttons, &QDialogButtonBox::accepted, this, &ImportDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ImportDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setSettings(ImportSettings());
}

ImportDialog::~ImportDialog() = default;

void ImportDialog::setSettings(const ImportSettings& settings)
{
    m_settings = settings;
    if (!m_selectedFiles && !settings.ImportPath.isEmpty())
        m_sourceButton->setText(settings.ImportPath);
    const int catalog = m_catalog->findData(settings.LibraryUuid);
    if (catalog >= 0)
        m_catalog->setCurrentIndex(catalog);
    m_moveCopy->setCurrentIndex(qBound(0, settings.MoveCopy, 2));
    m_organize->setCurrentIndex(qBound(0, settings.Organize, 2));
    m_folderTemplate->setText(settings.FolderTemplate);
    m_renameOn->setChecked(settings.RenameOn);
    m_fileTemplate->setText(settings.FileTemplate);
    m_fileTemplate->setEnabled(settings.RenameOn);
    m_keywords->setText(settings.KeywordList);
    m_jobName->setText(settings.JobName);
    m_presets->setText(settings.PresetList.join(QLatin1Char(',')));
    m_queueType->setCurrentIndex(qBound(0, settings.QueueType, 2));
    fillQueueNames();
    const int queue = m_queueName->findText(settings.QueueName);
    if (queue >= 0)
        m_queueName->setCurrentIndex(queue);
    m_queueOnlyNew->setChecked(settings.QueueOnlyNewFiles);
    if (!m_selectedFiles)
        recurseSubfolders->setChecked(recurseSubfolders->isChecked() || settings.Recurse);
}

void ImportDialog::fillQueueNames()
{
    m_queueName->clear();
    if (m_queueType->currentIndex() == 1 && globals) {
        for (BatchQueue* queue : globals->batchQueues())
            if (queue && !BatchQueue::isExcluded(queue) && queue->importJobId.isNull())
                m_queueName->addItem(queue->name());
    } else if (m_queueType->currentIndex() == 2) {
        for (Queue* queue : PrintQueue::userQueues())
            m_queueName->addItem(queue->name());
    }
    m_queueName->setEnabled(m_queueName->count() > 0);
}

void ImportDialog::chooseSource()
{
    const QString folder = ModalRunner::current().chooseFolder(this, tr("Import Folder"), m_sourceButton->text());
    if (!folder.isEmpty())
        m_sourceButton->setText(folder);
}

void ImportDialog::readControls()
{
    if (!m_selectedFiles)
        m_settings.ImportPath = m_sourceButton->text();
    m_settings.Recurse = recurseSubfolders->isChecked();
    m_settings.LibraryUuid = m_catalog->currentData().toString();
    m_settings.LibraryID = kImportRootContainer;
    m_settings.LibraryLoc = m_catalog->currentText();
    m_settings.MoveCopy = m_moveCopy->currentIndex();
    m_settings.Organize = m_organize->currentIndex();
    m_settings.FolderTemplate = m_folderTemplate->text();
    m_settings.RenameOn = m_renameOn->isChecked();
    m_settings.FileTemplate = m_fileTemplate->text();
    m_settings.KeywordList = m_keywords->text();
    m_settings.JobName = m_jobName->text();
    QStringList presets;
    for (const QString& name : m_presets->text().split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!name.trimmed().isEmpty())
            presets.append(name.trimmed());
    m_settings.PresetList = presets;
    m_settings.QueueType = m_queueName->count() > 0 ? m_queueType->currentIndex() : 0;
    m_settings.QueueName = m_settings.QueueType != 0 ? m_queueName->currentText() : QString();
    m_settings.QueueOnlyNewFiles = m_queueOnlyNew->isChecked();
}

void ImportDialog::accept()
{
    readControls();
    const DbIndex index = DbManager::indexOf(QUuid(m_settings.LibraryUuid));
    m_targetId = index != 0 ? DbID(index, kImportRootContainer) : DbID();
    if (!m_selectedFiles)
        if (QSettings* prefs = importDialogPreferences())
            prefs->setValue(QLatin1String(kImportRecurseKey), recurseSubfolders->isChecked());
    QDialog::accept();
}
