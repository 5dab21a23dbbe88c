#include "ui/color/InputProfileWidget.h"

#include "commands/bulk/SettingsChangedCmd.h"
#include "commands/selection/Commander.h"
#include "core/files/FileUtils.h"
#include "core/state/Globals.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/threads/AutoUser.h"
#include "ui/base/ModalRunner.h"
#include "ui/dialogs/CWarningDialog.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/widgets/CIconButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QIcon>
#include <QVBoxLayout>

#include <lcms2.h>

#include <memory>

namespace {

const char* const kLastDirKey = "/LastPrompt/lastIccProfileDialogDir";

// An empty change of the base layer, marked as the user's edit.
Settings* profileChange()
{
    auto* change = new Settings(true);
    change->layerByID(Settings::kBaseLayerId)->options->setBool(QStringLiteral("optionchanged"), 0, true);
    return change;
}

QWidget* profileDialogParent()
{
    return globals ? static_cast<QWidget*>(globals->mainWindow) : nullptr;
}

OptionList& profileOptions(Settings* change)
{
    return *change->layerByID(Settings::kBaseLayerId)->options;
}

// Little CMS takes the bytes as an RGB profile: a camera profile turns the
// camera's RGB into the working space, so grey and CMYK profiles cannot
// serve.
bool acceptableProfile(const QByteArray& bytes)
{
    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
    if (!profile)
        return false;
    const bool rgb = cmsGetColorSpace(profile) == cmsSigRgbData;
    cmsCloseProfile(profile);
    return rgb;
}

} // namespace

void Ui::InputProfile::setupUi(QWidget* form)
{
    form->setObjectName(QStringLiteral("InputProfile"));
    verticalLayout = new QVBoxLayout(form);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    chkInputProfile = new QCheckBox(form);
    chkInputProfile->setObjectName(QStringLiteral("chkInputProfile"));
    verticalLayout->addWidget(chkInputProfile);
    horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    cbbProfiles = new QComboBox(form);
    cbbProfiles->setObjectName(QStringLiteral("cbbProfiles"));
    horizontalLayout->addWidget(cbbProfiles, 1);
    btnChoose = new CIconButton(form);
    btnChoose->setObjectName(QStringLiteral("btnChoose"));
    horizontalLayout->addWidget(btnChoose);
    verticalLayout->addLayout(horizontalLayout);
    retranslateUi(form);
    QMetaObject::connectSlotsByName(form);
}

void Ui::InputProfile::retranslateUi(QWidget* form)
{
    form->setWindowTitle(QString());
    chkInputProfile->setText(QCoreApplication::translate("InputProfile", "Custom Input Profile"));
    btnChoose->setToolTip(QCoreApplication::translate("InputProfile", "Select a color profile."));
}

InputProfileWidget::InputProfileWidget(QWidget* parent) : QWidget(parent)
{
    setupUi(this);
    const QString images = (globals ? globals->systemHome.toQString() : QString()) + QStringLiteral("/images");
    const QIcon folder(images + QStringLiteral("/folder.svg"));
    btnChoose->setIcon(QIcon(folder.pixmap(QSize(16, 16), QIcon::Normal, QIcon::Off)));
    btnChoose->setIconSize(QSize(16, 16));

    const QString profiles = globals ? globals->userProfilesFolder() : QString();
    if (!profiles.isEmpty())
        checkAndCreate(profiles);

    m_model = new QFileSystemModel(this);
    m_model->setFilter(QDir::Files | QDir::NoDotAndDotDot);
    m_model->setNameFilters({QStringLiteral("*.icc"), QStringLiteral("*.icm")});
    m_model->setReadOnly(true);
    const QModelIndex root = m_model->setRootPath(profiles);
    {
        const QSignalBlocker blocker(cbbProfiles);
        cbbProfiles->setModel(m_model);
        cbbProfiles->setRootModelIndex(root);
        cbbProfiles->setCurrentIndex(-1);
    }
    // The folder is listed in the background and the list changes as files
    // come and go; the combo box then moves its selection by itself (onto
    // the first entry when it had none). That is no choice of the user's:
    // its signals are held over the change and the stored name selected
    // again.
    auto hold = [this] { cbbProfiles->blockSignals(true); };
    auto release = [this] { reselect(); };
    connect(m_model, &QAbstractItemModel::rowsAboutToBeInserted, this, hold);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, release);
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, hold);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, release);
    connect(m_model, &QAbstractItemModel::layoutAboutToBeChanged, this, hold);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, release);
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, hold);
    connect(m_model, &QAbstractItemModel::modelReset, this, release);
    connect(m_model, &QFileSystemModel::directoryLoaded, this, release);
    connect(Commander::instance(), &Commander::hotnessChanged, this, &InputProfileWidget::hotnessChanged);
    updateUi(nullptr);
}

InputProfileWidget::~InputProfileWidget()
{
    release();
}

void InputProfileWidget::release()
{
    if (m_version)
        removeAsset(BaseAssetPtr(m_version.get()));
    if (m_settingsAsset)
        removeAsset(m_settingsAsset);
    m_version = AssetPtr<VersionAsset>();
    m_settingsAsset = BaseAssetPtr();
}

void InputProfileWidget::hotnessChanged(AssetPtr<VersionAsset> newhot)
{
    release();
    m_version = newhot;
    if (!m_version) {
        updateUi(nullptr);
        return;
    }
    const AssetPtr<SettingsAsset> settings = m_version->settingsAsset();
    m_settingsAsset = BaseAssetPtr(settings.get());
    addAsset(BaseAssetPtr(m_version.get()), 0);
    if (settings)
        addAsset(m_settingsAsset, 0);
    AutoUser user;
    if (m_version->waitBlock(user) != 0 || !settings || settings->waitBlock(user) != 0) {
        updateUi(nullptr);
        return;
    }
    settingsChanged(settings, m_version, nullptr, false);
}

void InputProfileWidget::settingsChanged(const AssetPtr<SettingsAsset>& settingsAsset, const AssetPtr<VersionAsset>&,
                                         Settings*, bool before)
{
    if (before || !settingsAsset)
        return;
    AutoUser user;
    if (settingsAsset->waitBlock(user) != 0)
        return;
    std::unique_ptr<Settings> copy;
    {
        SettingsDataLocker locker(settingsAsset.get());
        copy = std::make_unique<Settings>(&settingsAsset->settings);
    }
    updateUi(copy.get());
}

void InputProfileWidget::reselect()
{
    blockControlSignals(true);
    cbbProfiles->setCurrentIndex(m_shownName.isEmpty() ? -1 : cbbProfiles->findText(m_shownName, Qt::MatchFixedString));
    if (m_editable)
        chkInputProfile->setEnabled(!(cbbProfiles->currentIndex() < 0 && m_shownName.isEmpty()));
    blockControlSignals(false);
}

void InputProfileWidget::updateUi(Settings* settings)
{
    blockControlSignals(true);
    m_shownName.clear();
    m_editable = false;
    const SettingsLayer* base = settings ? settings->layerByID(Settings::kBaseLayerId) : nullptr;
    const OptionList* options = base ? base->options : nullptr;
    if (options) {
        bool ok = false;
        const bool on = options->contains(QStringLiteral("enableInputProfile"), 0)
                        && options->getBool(QStringLiteral("enableInputProfile"), 0, ok) && ok;
        chkInputProfile->setChecked(on);
        const QString name = options->contains(QStringLiteral("inputProfile"), 0)
                                 ? options->getString(QStringLiteral("inputProfile"), 0, ok).toQString()
                                 : QString();
        m_shownName = name;
        cbbProfiles->setCurrentIndex(name.isEmpty() ? -1 : cbbProfiles->findText(name, Qt::MatchFixedString));
        const bool onBase = settings->curLayer == Settings::kBaseLayerId;
        m_editable = onBase;
        chkInputProfile->setEnabled(onBase);
        cbbProfiles->setEnabled(onBase);
        btnChoose->setEnabled(onBase);
        // Nothing to turn on while no profile is chosen or named.
        if (onBase && cbbProfiles->currentIndex() < 0 && name.isEmpty())
            chkInputProfile->setEnabled(false);
    } else {
        cbbProfiles->setCurrentIndex(-1);
        chkInputProfile->setChecked(false);
        chkInputProfile->setEnabled(false);
        cbbProfiles->setEnabled(false);
        btnChoose->setEnabled(false);
    }
    blockControlSignals(false);
}

void InputProfileWidget::blockControlSignals(bool block)
{
    chkInputProfile->blockSignals(block);
    cbbProfiles->blockSignals(block);
}

void InputProfileWidget::on_cbbProfiles_currentIndexChanged(int nIdx)
{
    Q_UNUSED(nIdx)
    setProfile(cbbProfiles->currentText());
}

void InputProfileWidget::setProfile(QString name)
{
    Settings* change = profileChange();
    OptionList& options = profileOptions(change);
    options.setString(QStringLiteral("inputProfile"), 0, name);
    options.setBool(QStringLiteral("enableInputProfile"), 0, !name.isEmpty());
    postSettings(change, tr("Set Camera Profile :%1").arg(name));
}

void InputProfileWidget::on_chkInputProfile_toggled(bool bChecked)
{
    Settings* change = profileChange();
    profileOptions(change).setBool(QStringLiteral("enableInputProfile"), 0, bChecked);
    postSettings(change, bChecked ? tr("Enable Camera Profile") : tr("Disable Camera Profile"));
}

void InputProfileWidget::postSettings(Settings* settings, QString text)
{
    std::unique_ptr<Settings> owned(settings);
    if (!m_version)
        return;
    QList<DbID> ids{m_version->id()};
    Commander::instance()->push(new SettingsChangedCmd(ids, owned.release(), text, QStringList()));
}

void InputProfileWidget::showProblem(const QString& text, const QString& id, const QString& detail)
{
    CWarningDialog dialog(text, id, profileDialogParent(), detail);
    dialog.setIgnoreWarning(false);
    dialog.runInform();
}

void InputProfileWidget::on_btnChoose_clicked()
{
    const QString home = globals ? globals->systemHome.toQString() : QString();
    const QString start = globals ? globals->settings.value(QLatin1String(kLastDirKey), home + QStringLiteral("/Profiles/Cameras")).toString()
                                  : QString();
    const QString path = ModalRunner::current().chooseFile(profileDialogParent(),
                                                           tr("Select a Profile"), start,
                                                           tr("Color Profiles (*.icc *.icm)"));
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    const QFileInfo chosen(path);
    if (globals)
        globals->settings.setValue(QLatin1String(kLastDirKey), chosen.absoluteFilePath());

    QFile file(chosen.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly)) {
        showProblem(tr("Unable to open file."), QStringLiteral("file.unableToRead"),
                    tr("Unable to read the selected file (%1). Please check the file permissions.").arg(chosen.fileName()));
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    if (!acceptableProfile(bytes)) {
        showProblem(tr("Invalid ICC Profile."), QStringLiteral("iccProfile.invalid"),
                    tr("The selected profile is not a valid ICC profile."));
        return;
    }
    const QString folder = globals ? globals->userProfilesFolder() : QString();
    QString written;
    // Only the file's own name is used inside the folder.
    const QString destination = QDir(folder).filePath(chosen.fileName());
    if (folder.isEmpty() || !tarvel::copyAndRename(chosen.absoluteFilePath(), destination, written)) {
        showProblem(tr("Unable to copy profile."), QStringLiteral("iccProfile.copyFailed"),
                    tr("The profile could not be copied to the User Profiles folder:\n\n %1\n").arg(folder)
                        + tr("Please check the file permissions."));
        return;
    }
    setProfile(QFileInfo(written).fileName());
}
