#include "ui/output/pages/AdditionalImageWidget.h"

#include "color/ICCManager.h"
#include "color/OutputColorSpaces.h"
#include "core/state/Globals.h"
#include "library/base/CPresetsItem.h"
#include "ui/base/ModalRunner.h"
#include "ui/dialogs/CWarningDialog.h"
#include "ui/presets/CPresetsController.h"
#include "ui/presets/CPresetsDataModel.h"
#include "ui/presets/CPresetsWidget.h"

#include <QDebug>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QIcon>
#include <QListWidgetItem>
#include <QSignalBlocker>

namespace {

const char kProfileFolderKey[] = "/LastPrompt/ProfileFolder";

QString additionalImageSupportFolder()
{
    return globals ? globals->systemHome.toQString() : QString();
}

} // namespace

AdditionalImageWidget::AdditionalImageWidget(OutputFormat::types type, QWidget* parent) : SettingsBase(type, parent)
{
    setupUi(this);
    if (type == OutputFormat::eCopy) {
        label_2->hide();
        m_settingColor->hide();
    }
    const QString support = additionalImageSupportFolder();
    m_addPresetButton->setIcon(QIcon(support + QStringLiteral("/images/addButton.svg")));
    m_removePresetButton->setIcon(QIcon(support + QStringLiteral("/images/removeButton.svg")));
    buildPicker();

    {
        const QSignalBlocker blocker(m_settingColor);
        for (const char* const* name = OutputColorSpaces::profilesDisplay; **name; ++name)
            m_settingColor->addItem(QString::fromLatin1(*name));
        m_settingColor->addItem(tr("Browse..."));
        m_settingColor->setCurrentIndex(1);
    }
    m_customIndex = -1;
    m_currentColorIndex = 0;
    setColorIndex(QString(), QString());
}

AdditionalImageWidget::~AdditionalImageWidget()
{
    // The model owns the controller; the view must not outlive its model's
    // use, so it lets go first.
    if (m_presetsView)
        m_presetsView->setModel(nullptr);
    delete m_presetsModel;
}

void AdditionalImageWidget::buildPicker()
{
    m_picker = new QDialog(this);
    m_picker->setWindowTitle(tr("Presets"));
    auto* layout = new QGridLayout(m_picker);
    m_presetsView = new SimplePresetsView(m_picker);
    layout->addWidget(m_presetsView, 0, 0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, m_picker);
    layout->addWidget(buttons, 1, 0);
    connect(buttons, &QDialogButtonBox::accepted, m_picker, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, m_picker, &QDialog::reject);

    m_presetsController = new CPresetsController(m_presetsView);
    m_presetsModel = new CPresetsDataModel(m_presetsController);
    m_presetsView->setModel(m_presetsModel);
    m_presetsView->setAlternatingRowColors(globals && globals->altRowColor);
    m_presetsView->setAnimated(true);
    m_presetsView->setMinimumWidth(300);
    m_presetsView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_presetsView->setEditTriggers(m_presetsView->editTriggers() | QAbstractItemView::SelectedClicked);
    m_presetsView->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_presetsView->header()->setStretchLastSection(false);
    m_presetsView->setColumnHidden(1, true);
    m_presetsView->expandAll();
}

int AdditionalImageWidget::builtinCount() const
{
    int count = 0;
    while (*OutputColorSpaces::profilesDisplay[count])
        ++count;
    return count;
}

void AdditionalImageWidget::setColorIndex(QString name, QString path)
{
    if (name.isEmpty() || path.isEmpty()) {
        const QSignalBlocker blocker(m_settingColor);
        m_settingColor->setCurrentIndex(1);
        m_currentColorIndex = 1;
        m_currentProfileName = QStringLiteral("sRGB");
        m_currentProfilePath = QStringLiteral("srgb.icm");
        return;
    }
    const QSignalBlocker blocker(m_settingColor);
    int chosen = -1;
    const int builtins = builtinCount();
    for (int i = 0; i < builtins; ++i) {
        if (m_settingColor->itemText(i) == name) {
            chosen = i;
            path = QString::fromLatin1(OutputColorSpaces::profiles[i]);
            break;
        }
    }
    if (chosen < 0) {
        if (m_customIndex > 0 && m_customIndex < m_settingColor->count() - 1)
            m_settingColor->removeItem(m_customIndex);
        chosen = m_settingColor->count() - 1;
        m_settingColor->insertItem(chosen, name);
        m_customIndex = chosen;
        m_customProfilePath = path;
    }
    m_currentProfileName = name;
    m_currentProfilePath = path;
    m_currentColorIndex = chosen;
    m_settingColor->setCurrentIndex(chosen);
}

void AdditionalImageWidget::reselectCurrent()
{
    const QSignalBlocker blocker(m_settingColor);
    m_settingColor->setCurrentIndex(m_currentColorIndex);
}

void AdditionalImageWidget::on_m_settingColor_currentIndexChanged(int index)
{
    if (index == m_settingColor->count() - 1 && index >= 0) {
        browseForProfile();
    } else if (index >= 0 && index == m_customIndex) {
        setColorIndex(m_settingColor->itemText(index), m_customProfilePath);
    } else if (index >= 0 && index < builtinCount()) {
        setColorIndex(m_settingColor->itemText(index), QString::fromLatin1(OutputColorSpaces::profiles[index]));
    } else {
        qDebug().noquote() << "NewFileOutputWidget::on_m_settingColor_currentIndexChanged() - invalid profile index "
                           << index;
        setColorIndex(QString(), QString());
    }
}

void AdditionalImageWidget::browseForProfile()
{
    QString start = QDir(additionalImageSupportFolder()).filePath(QStringLiteral("Profiles"));
    if (globals)
        start = globals->settings.value(QLatin1String(kProfileFolderKey), start).toString();
    if (QDir(start).exists())
        start = QDir(start).absolutePath();
    const QString chosen = ModalRunner::current().chooseFile(
        this, tr("Please choose an ICC output profile for this batch."), start,
        tr("Color Profiles ( *.icm *.icc )"));
    if (chosen.isEmpty()) {
        reselectCurrent();
        return;
    }
    const QFileInfo info(chosen);
    if (!info.isFile() || !ICCManager::instance()->validOutputProfile(info.absoluteFilePath())) {
        qDebug().noquote() << "AdditionalImageWidget::browseForProfile - refused output profile " + chosen;
        CWarningDialog::inform(this, tr("Not a valid output profile."),
                               tr("Zandrel 2 only supports RGB color profiles."));
        reselectCurrent();
        return;
    }
    if (globals)
        globals->settings.setValue(QLatin1String(kProfileFolderKey), info.absolutePath());
    setColorIndex(info.fileName().section(QLatin1Char('.'), 0, 0), info.absoluteFilePath());
}

void AdditionalImageWidget::insertPreset(const QString& name, const QString& relativePath)
{
    auto* entry = new QListWidgetItem(name);
    entry->setData(Qt::UserRole, relativePath);
    m_presetList->insertItem(0, entry);
}

QString AdditionalImageWidget::storedName(const CPresetsItem* preset) const
{
    // The tree's paths start with its root's name; an output names its
    // presets inside the presets folder, as the batch looks for them.
    const CPresetsItem* root = m_presetsController->getPresetsRoot();
    const QString path = preset->relativePath();
    const QString top = root ? root->name() + QLatin1Char('/') : QString();
    return !top.isEmpty() && path.startsWith(top) ? path.mid(top.size()) : path;
}

void AdditionalImageWidget::on_m_addPresetButton_clicked()
{
    if (ModalRunner::current().exec(*m_picker) != QDialog::Accepted)
        return;
    // A folder is no preset: it has no settings to apply.
    CPresetsItem* item = m_presetsView->selectedItem();
    if (item && !item->isFolder())
        insertPreset(item->displayName(), storedName(item));
    qDebug() << "Pick new preset";
}

void AdditionalImageWidget::on_m_removePresetButton_clicked()
{
    for (QListWidgetItem* entry : m_presetList->selectedItems())
        delete m_presetList->takeItem(m_presetList->row(entry));
}

void AdditionalImageWidget::on_m_presetList_itemDoubleClicked(QListWidgetItem* item)
{
    if (item)
        delete m_presetList->takeItem(m_presetList->row(item));
}

void AdditionalImageWidget::setPresets(QString list)
{
    if (list.isEmpty())
        return;
    const QStringList parts = list.split(QLatin1Char(','));
    CPresetsItem* root = m_presetsController->getPresetsRoot();
    for (int i = parts.size() - 1; i >= 0; --i) {
        if (parts[i].isEmpty())
            continue;
        const QString path = root ? root->name() + QLatin1Char('/') + parts[i] : parts[i];
        if (CPresetsItem* preset = m_presetsController->findItem(root, path); preset && !preset->isFolder())
            insertPreset(preset->displayName(), storedName(preset));
    }
}

QStringList AdditionalImageWidget::getPresetsList() const
{
    QStringList paths;
    for (int row = 0; row < m_presetList->count(); ++row)
        paths << m_presetList->item(row)->data(Qt::UserRole).toString();
    return paths;
}

QString AdditionalImageWidget::getPresets() const
{
    return getPresetsList().join(QLatin1Char(','));
}

void AdditionalImageWidget::SetConfig(const OutputFormat* output)
{
    if (m_type == OutputFormat::eCopy) {
        if (const auto* copy = dynamic_cast<const CopyOutputFormat*>(output))
            setPresets(copy->presets.join(QLatin1Char(',')));
        return;
    }
    const auto* file = dynamic_cast<const FileOutputFormat*>(output);
    if (!file)
        return;
    setPresets(file->presets.join(QLatin1Char(',')));
    setColorIndex(file->outputProfileName.toQString(), file->outputProfilePath.toQString());
}

void AdditionalImageWidget::SaveConfig(OutputFormat* output)
{
    if (m_type == OutputFormat::eCopy) {
        if (auto* copy = dynamic_cast<CopyOutputFormat*>(output))
            copy->presets = getPresetsList();
        return;
    }
    auto* file = dynamic_cast<FileOutputFormat*>(output);
    if (!file)
        return;
    file->outputProfileName = BString(m_currentProfileName);
    file->outputProfilePath = BString(m_currentProfilePath);
    // Split with empty parts kept: no presets is stored as one empty name.
    file->presets = getPresets().split(QLatin1Char(','));
}
