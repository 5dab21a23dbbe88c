// The lens-correction form's combos, reload button and notice, and the
// noise form's profile chooser: the receiver's operations beyond binding
// one control to one option.
#include "ui/tools/SettingsReceiver.h"

#include "commands/selection/Commander.h"
#include "commands/bulk/SettingsChangedCmd.h"
#include "core/state/CheckForUpdate.h"
#include "core/state/Globals.h"
#include "exif/ExifList.h"
#include "lens/LensDB.h"
#include "library/versions/ExifAsset.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/threads/AutoUser.h"
#include "ui/base/ModalRunner.h"
#include "ui/tools/SettingsWindow.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QMap>
#include <QWidget>

#include <memory>

namespace {

const char kLensFormName[] = "LensCorrection_bis";

QString lensPlaceholder(const char* text)
{
    return QCoreApplication::translate("SettingsReceiver", text);
}

void lensFillCombo(QComboBox* combo, const QString& placeholder, const QStringList& entries)
{
    const QSignalBlocker blocker(combo);
    combo->clear();
    combo->addItem(placeholder);
    combo->addItems(entries);
}

// One settings change of the base layer of the hot version, as its own
// history step.
void pushBaseLayerChange(const AssetPtr<VersionAsset>& hot, std::unique_ptr<OptionList> list, const QString& text)
{
    auto settings = std::make_unique<Settings>(false);
    QMap<int, SettingsRegion*> noRegions;
    auto* layer = new SettingsLayer(list.release(), noRegions);
    layer->layerId = 0;
    layer->layerPos = 0;
    settings->addLayer(layer, -1);
    settings->curLayer = 0;
    QList<DbID> versions{hot->id()};
    Commander::instance()->push(new SettingsChangedCmd(versions, settings.release(), text, QStringList()));
}

} // namespace

void SettingsReceiver::PopulateLensCorrectionControls(const QWidget* form)
{
    const AssetPtr<VersionAsset> hot = Commander::instance()->hotness();
    if (!hot) {
        qDebug("SettingsReceiver::PopulateLensCorrectionControls() - no image selected");
        return;
    }
    if (!form) {
        qDebug("SettingsReceiver::PopulateLensCorrectionControls() - no widget");
        return;
    }
    LensDB* lenses = globals ? globals->lensDB : nullptr;
    if (!lenses) {
        qDebug("SettingsReceiver::PopulateLensCorrectionControls() - no lens db");
        return;
    }
    if (form->objectName() != QLatin1String(kLensFormName))
        return;
    AutoUser user;
    hot->waitBlock(user);
    const AssetPtr<SettingsAsset> settings = hot->settingsAsset();
    if (!settings)
        return;
    settings->waitBlock(user);
    auto* makeCombo = form->findChild<QComboBox*>(QStringLiteral("profilemake_combo"));
    auto* modelCombo = form->findChild<QComboBox*>(QStringLiteral("profilemodel_combo"));
    auto* lensCombo = form->findChild<QComboBox*>(QStringLiteral("profilelens_combo"));
    if (!makeCombo || !modelCombo || !lensCombo)
        return;

    const QString makePlaceholder = lensPlaceholder("Manufacturer");
    const QString modelPlaceholder = lensPlaceholder("Model");
    const QString lensNamePlaceholder = lensPlaceholder("Lens");
    QString make = makePlaceholder;
    QString model = modelPlaceholder;
    QString lens = lensNamePlaceholder;
    float focal = 0.0f;
    {
        SettingsDataLocker locked(settings.get());
        const SettingsLayer* base = settings->settings.layerByID(0);
        if (!base || !base->options)
            return;
        const OptionList& options = *base->options;
        if (options.contains(QStringLiteral("profilemake"), 0))
            make = options.getString(QStringLiteral("profilemake")).toQString();
        if (options.contains(QStringLiteral("profilemodel"), 0))
            model = options.getString(QStringLiteral("profilemodel")).toQString();
        if (options.contains(QStringLiteral("profilelens"), 0))
            lens = options.getString(QStringLiteral("profilelens")).toQString();
        focal = float(options.getDouble(QStringLiteral("warpfocal")));
    }

    if (makeCombo->count() == 0) {
        QStringList makers;
        lenses->getMakers(makers);
        lensFillCombo(makeCombo, makePlaceholder, makers);
    }
    QStringList models;
    if (make != makePlaceholder)
        lenses->getModels(models, make);
    lensFillCombo(modelCombo, modelPlaceholder, models);
    QStringList lensNames;
    if (model != modelPlaceholder)
        lenses->getLensesForCamera(lensNames, make, model);
    lensFillCombo(lensCombo, lensNamePlaceholder, lensNames);

    Coefficients_tag coefficients;
    bool calibrated = false;
    lenses->getCoefficients(make, model, lens, focal, coefficients, calibrated);
    if (auto* notice = form->findChild<QWidget*>(QStringLiteral("uncalibrated")))
        notice->setVisible(!calibrated);
}

void SettingsReceiver::slotResetLensProfile(QObject* who)
{
    LensDB* lenses = globals ? globals->lensDB : nullptr;
    if (!lenses) {
        qDebug("SettingsReceiver::slotResetLensProfile() - no lens database");
        return;
    }
    const AssetPtr<VersionAsset> hot = Commander::instance()->hotness();
    if (!hot) {
        qDebug("SettingsReceiver::slotResetLensProfile() - no image selected");
        return;
    }
    AutoUser user;
    hot->waitBlock(user);
    if (const AssetPtr<SettingsAsset> settings = hot->settingsAsset())
        settings->waitBlock(user);
    const AssetPtr<ImageMasterAsset> master(BaseAssetPtr(hot->imageMaster()));
    if (!master)
        return;
    master->waitBlock(user);
    const AssetPtr<ExifAsset> exif = master->exifAsset();
    if (!exif)
        return;
    exif->waitBlock(user);
    if (!exif->exifList)
        return;

    auto list = std::make_unique<OptionList>(true);
    list->setBool(QStringLiteral("optionchanged"), 0, true);
    list->setBool(QStringLiteral("hasSettings"), 0, true);
    lenses->getSettingsFromEXIF(exif->exifList, list.get(), true);
    pushBaseLayerChange(hot, std::move(list), QStringLiteral("Reload Lens Parameters from EXIF"));

    QObject* at = who;
    while (at && !qobject_cast<SettingsWindow*>(at) && at->objectName() != QLatin1String(kLensFormName))
        at = at->parent();
    m_panel = at;
    PopulateLensCorrectionControls(qobject_cast<QWidget*>(at));
}

void SettingsReceiver::slotUncalibratedLens(QString)
{
    GetHelp::instance()->Check(QStringLiteral("detail_tools.html#lenscor"));
}

void SettingsReceiver::slotBrowseForNinjaProfile(QObject*)
{
    const QString start = (globals ? globals->userHome.toQString() : QString()) + QStringLiteral("/NoiseNinja/");
    const QString file = ModalRunner::current().chooseFile(nullptr, tr("Select custom Noise Ninja profile"), start,
                                                           tr("Zandrel Noise Ninja Profiles") + QStringLiteral("(*.bzp)"));
    const AssetPtr<VersionAsset> hot = Commander::instance()->hotness();
    if (file.isEmpty() || !hot)
        return;
    auto list = std::make_unique<OptionList>(true);
    list->setBool(QStringLiteral("optionchanged"), 0, true);
    list->setBool(QStringLiteral("hasSettings"), 0, true);
    list->setString(QStringLiteral("bnn_profile"), 0, file);
    pushBaseLayerChange(hot, std::move(list), QStringLiteral("Set Noise Ninja Profile"));
}

void SettingsReceiver::slotGenerateNinjaProfile(QObject*) {}
