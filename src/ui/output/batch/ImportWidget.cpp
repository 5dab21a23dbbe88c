#include "ui/output/batch/ImportWidget.h"

#include "catalog/engine/DbManager.h"
#include "catalog/engine/DbSpec.h"
#include "core/state/Globals.h"
#include "options/StandardMetadata.h"
#include "ui/base/ModalRunner.h"
#include "ui/output/batch/SettingsDialog.h"
#include "ui/frame/DBDialog.h"

#include <QCoreApplication>
#include <QSignalBlocker>
#include <QUuid>

namespace {

QString importAskText()
{
    return QCoreApplication::translate("QObject", "<Ask>");
}

} // namespace

ImportWidget::ImportWidget(OutputFormat::types type, QWidget* parent) : SettingsBase(type, parent)
{
    setupUi(this);
    DbManager* manager = DbManager::instance();
    m_hasCatalog = manager && !(manager->firstSpec() == DbSpec::Invalid);
    // Checking "Prompt" disables the location and "Browse" through its slot.
    askForLibrary->setChecked(true);
    importCheckBox->setChecked(false);
    importCatalogWidget->setEnabled(false);
}

void ImportWidget::setImportSettings(ImportSettings s)
{
    m_settings = s;
    if (m_hasCatalog && !m_settings.LibraryLoc.isEmpty()) {
        locationLabel->setText(m_settings.LibraryLoc);
    } else {
        locationLabel->setText(importAskText());
        askForLibrary->setChecked(true);
    }
    {
        // Showing the stored list is no edit of it.
        const QSignalBlocker blocker(keywordEdit);
        keywordEdit->setPlainText(trimKeywordList(m_settings.KeywordList));
    }
    if (!m_settings.LibraryUuid.isEmpty()) {
        DbManager* manager = DbManager::instance();
        const DbSpec spec = manager ? manager->spec(QUuid(m_settings.LibraryUuid)) : DbSpec::Invalid;
        if (!(spec == DbSpec::Invalid))
            m_library = DbID(spec.index, m_settings.LibraryID);
    }
}

void ImportWidget::SetConfig(const OutputFormat* output)
{
    const auto* copy = m_type == OutputFormat::eCopy ? dynamic_cast<const CopyOutputFormat*>(output) : nullptr;
    if (!copy)
        return;
    importCheckBox->setChecked(copy->importAfterCopy);
    if (m_owner)
        m_owner->enableAdditionalImage(importCheckBox->isChecked());
    askForLibrary->setChecked(copy->promptForLibrary);
    setImportSettings(copy->importSettings);
}

void ImportWidget::SaveConfig(OutputFormat* output)
{
    auto* copy = m_type == OutputFormat::eCopy ? dynamic_cast<CopyOutputFormat*>(output) : nullptr;
    if (!copy)
        return;
    copy->importAfterCopy = importCheckBox->isChecked();
    copy->promptForLibrary = askForLibrary->isChecked();
    ImportSettings saved = m_settings;
    saved.KeywordList = trimKeywordList(saved.KeywordList);
    copy->importSettings = saved;
}

void ImportWidget::on_locationButton_clicked()
{
    DBDialog picker(this);
    picker.setWindowTitle(tr("Choose Library import location"));
    picker.setWindowModality(Qt::WindowModal);
    if (m_library.catalog() != 0 && m_library.row() != 0)
        picker.view()->openToID(m_library, 1);
    if (ModalRunner::current().exec(picker) != QDialog::Accepted)
        return;
    const DBView* view = picker.view();
    const QString location = view ? view->locationText() : QString();
    locationLabel->setText(location);
    m_library = view ? view->selectedID() : DbID();
    QUuid guid;
    DbManager* manager = DbManager::instance();
    if (manager && m_library.catalog() != 0 && m_library.row() != 0) {
        const DbSpec spec = manager->spec(DbIndex(m_library.catalog()));
        if (!(spec == DbSpec::Invalid))
            guid = spec.guid;
    }
    m_settings.LibraryUuid = guid.toString();
    m_settings.LibraryID = m_library.row();
    m_settings.LibraryLoc = location;
    if (globals) {
        globals->settings.setValue(QStringLiteral("/Dialogs/CopyOutput/LibraryUuid"), m_settings.LibraryUuid);
        globals->settings.setValue(QStringLiteral("/Dialogs/CopyOutput/LibraryID"), qint64(m_settings.LibraryID));
        globals->settings.setValue(QStringLiteral("/Dialogs/CopyOutput/LibraryLoc"), m_settings.LibraryLoc);
    }
    retitleTab();
}

void ImportWidget::on_importCheckBox_toggled(bool on)
{
    importCatalogWidget->setEnabled(on);
    if (on && !m_hasCatalog)
        askForLibrary->setChecked(true);
    retitleTab();
}

void ImportWidget::on_askForLibrary_toggled(bool on)
{
    locationLabel->setEnabled(!on);
    locationButton->setEnabled(!on);
}

void ImportWidget::on_keywordEdit_textChanged()
{
    m_settings.KeywordList = keywordEdit->toPlainText();
}
