#include "ui/output/pages/OutputNameWidget.h"

#include "core/state/Globals.h"
#include "library/output/RenameFormats.h"
#include "ui/base/ModalRunner.h"
#include "ui/output/naming/RenameDialog.h"

#include <QDebug>
#include <QIcon>
#include <QInputDialog>
#include <QSignalBlocker>

namespace {

RenameFormats* outputNameFormats()
{
    return globals ? globals->renameFormats : nullptr;
}

QString outputNameTemplateOf(const QString& name)
{
    const RenameFormats* formats = outputNameFormats();
    return formats ? formats->format(name) : QString();
}

// Replaces a case-insensitive ending `from` of `text` by `to`; whether it
// was there.
bool outputNameReplaceEnding(QString& text, const char* from, const char* to)
{
    const QLatin1String ending(from);
    if (!text.endsWith(ending, Qt::CaseInsensitive))
        return false;
    text = text.left(text.size() - ending.size()) + QLatin1String(to);
    return true;
}

} // namespace

OutputNameWidget::OutputNameWidget(OutputFormat::types type, QWidget* parent) : SettingsBase(type, parent)
{
    setupUi(this);
    m_removeCheck->setVisible(type == OutputFormat::eCopy);
    m_fileNameValidator = std::make_unique<QRegExpValidator>(QRegExp(QStringLiteral("[^\\\\/:*?\"|]+")));
    m_folderNameValidator = std::make_unique<QRegExpValidator>(QRegExp(QStringLiteral("[^:*?\"|]+")));
    m_askForJobChanged = false;
    {
        const QSignalBlocker blocker(m_renameCombo);
        m_renameCombo->addItem(tr("custom"));
        m_renameCombo->addItem(tr("default"));
        if (const RenameFormats* formats = outputNameFormats()) {
            for (auto it = formats->formats.cbegin(); it != formats->formats.cend(); ++it) {
                if (it.key() == tr("default") || it.value().contains(QLatin1String("rseq]"))
                    || it.value().contains(QLatin1String("[rseq")))
                    continue;
                m_renameCombo->addItem(it.key());
            }
        }
        m_renameCombo->setCurrentIndex(1);
    }
    {
        const QSignalBlocker blocker(m_renameEdit);
        m_renameEdit->setText(QStringLiteral("[vname]"));
    }
    m_allowOverwrite->setChecked(false);
    const QString folder = globals ? globals->systemHome.toQString() : QString();
    m_addRenameButton->setIcon(QIcon(folder + QStringLiteral("/images/addButton.svg")));
}

OutputNameWidget::~OutputNameWidget()
{
    // The edits must not keep pointers to the validators that go first.
    m_renameEdit->setValidator(nullptr);
    m_saveinEdit->setValidator(nullptr);
}

void OutputNameWidget::SetConfig(const OutputFormat* output)
{
    const QString templ = output->renameTemplate.toQString();
    m_renameEdit->setText(templ);
    m_renameEdit->setValidator(m_fileNameValidator.get());
    m_allowOverwrite->setChecked(output->allowOverwrite);
    askForJob->setChecked(output->askForJob);
    m_saveinEdit->setText(output->subfolder.toQString());
    m_saveinEdit->setValidator(m_folderNameValidator.get());
    int match = 0;
    if (const RenameFormats* formats = outputNameFormats()) {
        for (auto it = formats->formats.cbegin(); it != formats->formats.cend(); ++it) {
            const int listed = m_renameCombo->findText(it.key());
            if (it.value() == templ && listed >= 0) {
                match = listed;
                break;
            }
        }
    }
    {
        const QSignalBlocker blocker(m_renameCombo);
        m_renameCombo->setCurrentIndex(match);
    }
    if (const auto* copy = dynamic_cast<const CopyOutputFormat*>(output)) {
        m_allowOverwrite->setChecked(copy->allowOverwrite);
        m_removeCheck->setChecked(copy->removeOriginal);
    }
}

void OutputNameWidget::SaveConfig(OutputFormat* output)
{
    QString templ = m_renameEdit->text();
    if (m_type == OutputFormat::eCopy) {
        templ = templ.simplified();
        fixExtension(templ);
    }
    output->renameTemplate = BString(templ);
    output->subfolder = BString(m_saveinEdit->text());
    output->allowOverwrite = m_allowOverwrite->isChecked();
    output->askForJob = askForJob->isChecked();
    if (auto* copy = dynamic_cast<CopyOutputFormat*>(output))
        copy->removeOriginal = m_removeCheck->isChecked();
}

bool OutputNameWidget::fixExtension(QString& templ)
{
    static const char* const kept[] = {"[oext]", "[>oext]", "[<oext]", "[ofullname]", "[>ofullname]", "[<ofullname]"};
    for (const char* ending : kept) {
        if (templ.endsWith(QLatin1String(ending), Qt::CaseInsensitive)) {
            qDebug() << "rename format is good" << templ;
            return false;
        }
    }
    if (outputNameReplaceEnding(templ, "[ext]", "[oext]") || outputNameReplaceEnding(templ, "[>ext]", "[>oext]")
        || outputNameReplaceEnding(templ, "[<ext]", "[<oext]"))
        return true;
    if (!templ.isEmpty())
        return false;
    templ = QStringLiteral("[oname][oext]");
    return true;
}

void OutputNameWidget::on_m_renameCombo_currentIndexChanged(const QString& name)
{
    {
        const QSignalBlocker blocker(m_renameEdit);
        if (name == tr("default"))
            m_renameEdit->setText(QStringLiteral("[vname]"));
        else if (name != tr("custom"))
            m_renameEdit->setText(outputNameTemplateOf(name));
    }
    retitleTab();
}

void OutputNameWidget::on_m_renameEdit_textChanged()
{
    if (m_renameCombo->currentIndex() == 0)
        return;
    // "default" stands for "[vname]" here, not for a stored format.
    const QString current = m_renameCombo->currentText();
    const QString shown = current == tr("default") ? QStringLiteral("[vname]") : outputNameTemplateOf(current);
    if (m_renameEdit->text().simplified() != shown) {
        const QSignalBlocker blocker(m_renameCombo);
        m_renameCombo->setCurrentIndex(0);
    }
}

void OutputNameWidget::on_m_renameEdit_editingFinished()
{
    QString text = m_renameEdit->text().simplified();
    static const char* const rendered[] = {"[ext]", "[>ext]", "[<ext]"};
    for (const char* ending : rendered) {
        if (text.endsWith(QLatin1String(ending), Qt::CaseInsensitive))
            return;
    }
    if (!outputNameReplaceEnding(text, "[oext]", "[ext]") && !outputNameReplaceEnding(text, "[>oext]", "[>ext]")
        && !outputNameReplaceEnding(text, "[<oext]", "[<ext]") && text.isEmpty())
        text = QStringLiteral("[vname]");
    const QSignalBlocker blocker(m_renameEdit);
    m_renameEdit->setText(text);
}

void OutputNameWidget::on_m_saveinEdit_textEdited(const QString&)
{
    retitleTab();
}

void OutputNameWidget::on_m_removeCheck_toggled(bool)
{
    retitleTab();
}

void OutputNameWidget::on_askForJob_clicked()
{
    m_askForJobChanged = !m_askForJobChanged;
}

void OutputNameWidget::on_m_addRenameButton_clicked()
{
    RenameFormats* formats = outputNameFormats();
    if (!formats) {
        qWarning("OutputNameWidget::on_m_addRenameButton_clicked: no rename formats to store the format in");
        return;
    }
    QString label = tr("Enter a name for the renaming shortcut.");
    QString proposed = tr("new shortcut");
    for (;;) {
        QInputDialog dialog(this);
        dialog.setObjectName(QStringLiteral("QInputDialog"));
        dialog.setWindowTitle(tr("New shortcut"));
        dialog.setLabelText(label);
        dialog.setTextEchoMode(QLineEdit::Normal);
        dialog.setTextValue(proposed);
        if (ModalRunner::current().exec(dialog) != QDialog::Accepted)
            return;
        const QString name = dialog.textValue();
        if (name.trimmed().isEmpty())
            return;
        if (!RenameDialog::storableFormatName(name)) {
            label = tr("A format name can't contain \"|||\" or a line break. Please enter a different name.");
            proposed = name;
            continue;
        }
        formats->add(name, m_renameEdit->text(), true);
        m_renameCombo->addItem(name.trimmed());
        m_renameCombo->setCurrentIndex(m_renameCombo->findText(name.trimmed()));
        return;
    }
}
