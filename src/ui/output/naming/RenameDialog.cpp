#include "ui/output/naming/RenameDialog.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/MasterTable.h"
#include "commands/selection/Commander.h"
#include "commands/selection/SelectionList.h"
#include "commands/undo/VersionChangeSets.h"
#include "core/state/Globals.h"
#include "library/output/Rename.h"
#include "library/output/RenameFormats.h"
#include "library/versions/ExifAsset.h"
#include "ui/base/ZandrelStyle.h"
#include "library/versions/ImageMasterAsset.h"
#include "tasks/threads/AutoUser.h"
#include "ui/base/ModalRunner.h"

#include <QDebug>
#include <QIcon>
#include <QInputDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>

namespace {

const char kRenameLastFormat[] = "/Dialogs/Rename/LastFormat";
const char kRenameLastString[] = "/Dialogs/Rename/LastRenameString";
const char kRenameJobName[] = "/Dialogs/Rename/JobName";
const char kRenameIncludeVersions[] = "/Dialogs/Rename/IncludeVersions";
const char kRenameRseq[] = "rseq";
const QString kRenameJobPrefix = QStringLiteral("job:");

// The endings that already give the name the master file's extension.
bool renameKeepsExtension(const QString& text)
{
    static const char* const endings[] = {"[oext]",       "[>oext]",       "[<oext]",
                                          "[ofullname]", "[>ofullname]", "[<ofullname]"};
    for (const char* ending : endings) {
        if (text.endsWith(QLatin1String(ending), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString renameWithExtension(const QString& text)
{
    return renameKeepsExtension(text) ? text : text + QStringLiteral("[oext]");
}

} // namespace

RenameDialog::RenameDialog(const SelectionList& selection, QWidget* parent, const char* name, bool modal,
                           Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setupUi(this);
    // Drawn like the rest of the program, not in the platform's light colours.
    if (globals && globals->style)
        globals->style->applyTo(this);
    if (name)
        setObjectName(QString::fromLatin1(name));
    setModal(modal);
    init(selection);
}

RenameDialog::~RenameDialog()
{
    // The field must not keep a pointer to the validator that goes first.
    renameStringEdit->setValidator(nullptr);
}

bool RenameDialog::storableFormatName(const QString& name)
{
    return !name.contains(QLatin1String("|||")) && !name.contains(QLatin1Char('\n'))
        && !name.contains(QLatin1Char('\r'));
}

void RenameDialog::init(const SelectionList& selection)
{
    refreshHotVersion();
    CatalogTables& tables = CatalogTables::instance();
    for (const SelectionRecord& record : selection.selected()) {
        if (tables.masterTable().isMasterHID(record.id, record.hid)) {
            selectionHasMaster = true;
            break;
        }
    }
    const QString folder = globals ? globals->systemHome.toQString() : QString();
    addRenameButton->setIcon(QIcon(folder + QStringLiteral("/images/addButton.svg")));

    {
        const QSignalBlocker blocker(renameCombo);
        renameCombo->addItem(tr("custom"));
        renameCombo->addItem(tr("last format used"));
        renameCombo->addItem(tr("default"));
        if (globals && globals->renameFormats) {
            const QMap<QString, QString>& formats = globals->renameFormats->formats;
            for (auto it = formats.cbegin(); it != formats.cend(); ++it) {
                if (it.key() == tr("default") || it.value().contains(QLatin1String("queseq")))
                    continue;
                renameCombo->addItem(it.key());
            }
        }
        renameCombo->setCurrentIndex(0);
        renameStringEdit->clear();
    }

    QSettings* prefs = globals ? &globals->settings : nullptr;
    const bool include = prefs ? prefs->value(QLatin1String(kRenameIncludeVersions), true).toBool() : true;
    {
        // The toggle only fires on a change; the step runs either way.
        const QSignalBlocker blocker(childVersionsCheck);
        childVersionsCheck->setChecked(include);
    }
    on_childVersionsCheck_toggled(include);

    Rename* renamer = globals ? globals->renamer : nullptr;
    if (!renamer) {
        qWarning("Rename dialog couldn't get renamer");
        return;
    }
    QStringList jobs;
    if (renamer->sessionStart(false, true)) {
        for (auto it = renamer->counters.cbegin(); it != renamer->counters.cend(); ++it) {
            if (it.key().startsWith(kRenameJobPrefix))
                jobs.append(it.key().mid(it.key().indexOf(QLatin1Char(':')) + 1));
        }
        m_hadRseq = renamer->counters.contains(QLatin1String(kRenameRseq));
        m_rseqAtOpening = renamer->counters.value(QLatin1String(kRenameRseq));
        renamer->sessionEnd();
    }
    if (!jobs.isEmpty()) {
        const QSignalBlocker blocker(m_JobNameCombo);
        m_JobNameCombo->addItems(jobs);
        m_JobNameCombo->setCurrentIndex(-1);
    }
    m_JobNameCombo->setEditText(prefs ? prefs->value(QLatin1String(kRenameJobName)).toString() : QString());

    nameValidator = std::make_unique<QRegularExpressionValidator>(
        QRegularExpression(QStringLiteral("[^\\\\/:*?\"|]+")));
    renameStringEdit->setValidator(nameValidator.get());
    renameStringEdit->setFocus();
    const int bracket = renameStringEdit->text().lastIndexOf(QLatin1Char('['));
    renameStringEdit->setCursorPosition(bracket < 0 ? 0 : bracket);
    on_renameStringEdit_textChanged();
}

bool RenameDialog::refreshHotVersion()
{
    Commander* hub = Commander::instance();
    hotVersion = hub ? hub->hotness() : AssetPtr<VersionAsset>();
    if (!hotVersion)
        return false;
    AutoUser user;
    if (!versioncmd::ready(hotVersion, user))
        return false;
    const AssetPtr<ImageMasterAsset> master = versioncmd::masterOf(hotVersion, user);
    if (!master) {
        qDebug("Rename couldn't validate the image master");
        return false;
    }
    const AssetPtr<ExifAsset> exif = master->exifAsset();
    if (!versioncmd::ready(exif, user)) {
        qDebug("Rename couldn't validate the exif asset");
        return false;
    }
    return true;
}

void RenameDialog::enableCounterWidgets(const QString& text, bool closedTokens)
{
    const QString close = closedTokens ? QStringLiteral("]") : QString();
    const bool job = text.contains(QStringLiteral("jobname") + close) || text.contains(QStringLiteral("jobseq") + close);
    const bool rseq = text.contains(QStringLiteral("rseq") + close);
    m_jobname_label->setEnabled(job);
    m_JobNameCombo->setEnabled(job);
    m_resetJobSeq->setEnabled(job);
    rseqLabel->setEnabled(rseq);
    seqSpinBox->setEnabled(rseq);
}

void RenameDialog::on_renameStringEdit_textChanged()
{
    const QString text = renameStringEdit->text().simplified();
    enableCounterWidgets(text, true);
    if (renameCombo->currentIndex() != 0) {
        const QString current = renameCombo->currentText();
        const QString format = globals && globals->renameFormats ? globals->renameFormats->format(current) : QString();
        if (text != format) {
            const QSignalBlocker blocker(renameCombo);
            renameCombo->setCurrentIndex(0);
        }
    }
}

void RenameDialog::on_renameCombo_currentIndexChanged(const QString& text)
{
    const RenameFormats* formats = globals ? globals->renameFormats : nullptr;
    QString pattern;
    QString previewName;
    if (text == tr("last format used")) {
        pattern = globals ? globals->settings.value(QLatin1String(kRenameLastString)).toString() : QString();
    } else if (text == tr("default")) {
        pattern = QStringLiteral("[vname]");
    } else if (text == tr("custom")) {
        pattern.clear();
    } else if (text == tr("current name") && formats && formats->formats.contains(text)) {
        refreshHotVersion();
        if (hotVersion) {
            const QString name = hotVersion->versionName();
            const int dot = name.lastIndexOf(QLatin1Char('.'));
            pattern = dot < 0 ? name : name.left(dot);
            previewName = name;
        }
    } else {
        pattern = formats ? formats->format(text) : QString();
    }
    {
        const QSignalBlocker blocker(renameStringEdit);
        renameStringEdit->setText(pattern);
    }
    enableCounterWidgets(pattern.simplified(), false);
    on_renameStringEdit_editingFinished();
    if (!previewName.isEmpty())
        previewLabel->setText(previewName);
}

void RenameDialog::on_renameStringEdit_editingFinished()
{
    QString text = renameStringEdit->text().simplified();
    if (!renameKeepsExtension(text)) {
        static const char* const from[] = {"[ext]", "[>ext]", "[<ext]"};
        static const char* const to[] = {"[oext]", "[>oext]", "[<oext]"};
        for (int i = 0; i < 3; ++i) {
            if (text.endsWith(QLatin1String(from[i]), Qt::CaseInsensitive)) {
                text = text.left(text.size() - int(qstrlen(from[i]))) + QLatin1String(to[i]);
                break;
            }
        }
        const QSignalBlocker blocker(renameStringEdit);
        renameStringEdit->setText(text);
    }
    updatePreview();
}

void RenameDialog::updatePreview()
{
    QPushButton* ok = buttonBox->button(QDialogButtonBox::Ok);
    ok->setEnabled(true);
    QString text = renameStringEdit->text().simplified();
    if (text.isEmpty()) {
        ok->setEnabled(false);
        previewLabel->clear();
        return;
    }
    if (keepExtension)
        text = renameWithExtension(text);
    if (!refreshHotVersion())
        return;
    Rename* renamer = globals ? globals->renamer : nullptr;
    if (!renamer || !renamer->sessionStart(false, true))
        return;
    QString rememberedJob;
    int rememberedValue = 0;
    if (text.contains(QLatin1String("jobname")) || text.contains(QLatin1String("jobseq"))) {
        renamer->jobName = m_JobNameCombo->currentText();
        if (m_resetJobSeq->isChecked()) {
            rememberedJob = kRenameJobPrefix + renamer->jobName;
            rememberedValue = renamer->counters.value(rememberedJob, 0);
            renamer->counters.insert(rememberedJob, 1);
        }
    }
    if (text.contains(QLatin1String(kRenameRseq)))
        renamer->counters.insert(QLatin1String(kRenameRseq), seqSpinBox->value());
    QString format = text;
    const QString name = renamer->generateFilename(hotVersion->imageMaster(), hotVersion, &format, nullptr, true);
    if (!rememberedJob.isEmpty())
        renamer->counters.insert(rememberedJob, rememberedValue);
    renamer->sessionEnd();
    previewLabel->setText(name.isEmpty() ? text : name);
}

void RenameDialog::on_childVersionsCheck_toggled(bool checked)
{
    keepExtension = selectionHasMaster || checked;
    on_renameStringEdit_editingFinished();
}

void RenameDialog::on_m_JobNameCombo_currentIndexChanged(const QString&)
{
    updatePreview();
}

void RenameDialog::on_m_JobNameCombo_editTextChanged(const QString&)
{
    updatePreview();
}

void RenameDialog::on_buttonBox_accepted()
{
    if (globals) {
        QSettings& prefs = globals->settings;
        prefs.setValue(QLatin1String(kRenameLastFormat), renameCombo->currentText());
        prefs.setValue(QLatin1String(kRenameLastString), renameStringEdit->text());
        prefs.setValue(QLatin1String(kRenameJobName), m_JobNameCombo->currentText());
        prefs.setValue(QLatin1String(kRenameIncludeVersions), childVersionsCheck->isChecked());
    }
    Rename* renamer = globals ? globals->renamer : nullptr;
    const QString job = m_JobNameCombo->currentText();
    if (m_resetJobSeq->isChecked() && !job.isEmpty()) {
        if (renamer && renamer->sessionStart(false, false)) {
            renamer->counters.insert(kRenameJobPrefix + job, 1);
            renamer->sessionEnd();
        } else {
            qWarning() << "RenameDialog::on_buttonBox_accepted: the counter of job" << job << "was not reset";
        }
    }
    const QString text = renameStringEdit->text().simplified();
    if (keepExtension && !renameKeepsExtension(text)) {
        const QSignalBlocker blocker(renameStringEdit);
        renameStringEdit->setText(renameWithExtension(text));
    }
}

void RenameDialog::reject()
{
    Rename* renamer = globals ? globals->renamer : nullptr;
    if (renamer && renamer->sessionStart(false, true)) {
        if (m_hadRseq)
            renamer->counters.insert(QLatin1String(kRenameRseq), m_rseqAtOpening);
        else
            renamer->counters.remove(QLatin1String(kRenameRseq));
        renamer->sessionEnd();
    }
    QDialog::reject();
}

void RenameDialog::on_addRenameButton_clicked()
{
    RenameFormats* formats = globals ? globals->renameFormats : nullptr;
    if (!formats) {
        qWarning("RenameDialog::on_addRenameButton_clicked: no rename formats to store the format in");
        return;
    }
    QString label = tr("Enter a name for the renaming shortcut.");
    QString proposed = tr("new shortcut");
    for (;;) {
        QInputDialog dialog(this);
        dialog.setObjectName(QStringLiteral("QInputDialog"));
        dialog.setWindowTitle(tr("New Shortcut"));
        dialog.setLabelText(label);
        dialog.setTextValue(proposed);
        if (ModalRunner::current().exec(dialog) != QDialog::Accepted)
            return;
        const QString name = dialog.textValue().trimmed();
        if (name.isEmpty())
            return;
        if (!storableFormatName(name)) {
            label = tr("A format name can't contain \"|||\" or a line break. Please enter a different name.");
            proposed = name;
            continue;
        }
        formats->add(name, renameStringEdit->text(), true);
        renameCombo->addItem(name);
        renameCombo->setCurrentIndex(renameCombo->count() - 1);
        return;
    }
}
