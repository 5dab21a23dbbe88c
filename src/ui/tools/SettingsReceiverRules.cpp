// The options that follow an edited one: run on the receiver's change list
// before the command is built, so the edit and its consequences are one
// settings change.
#include "ui/tools/SettingsReceiver.h"

#include "autocorrect/PfcNoise.h"
#include "cameras/base/CameraReader.h"
#include "commands/PluginHubImpl.h"
#include "core/state/Globals.h"
#include "lens/LensDB.h"
#include "library/versions/CameraReaderAsset.h"
#include "library/versions/SettingsAsset.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/threads/AutoUser.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QObject>
#include <QWidget>

#include <memory>

namespace {

// The options as the rules read them: the change list first, then the
// current layer, then the base layer.
class RuleValues
{
public:
    RuleValues(const OptionList& changes, const Settings& settings)
        : m_changes(changes)
        , m_current(optionsOf(settings.layerByID(settings.curLayer)))
        , m_base(optionsOf(settings.layerByID(0)))
    {
    }

    const OptionList* holder(const QString& name) const
    {
        for (const OptionList* list : {&m_changes, m_current, m_base}) {
            if (list && list->contains(name, 0))
                return list;
        }
        return nullptr;
    }
    int intValue(const QString& name) const
    {
        const OptionList* list = holder(name);
        return list ? list->getInt(name) : 0;
    }
    // The change list's value, else the base layer's; `found` says whether
    // either held it.
    QString fromChangesOrBase(const QString& name, bool* found = nullptr) const
    {
        const OptionList* list = m_changes.contains(name, 0) ? &m_changes
                                 : (m_base && m_base->contains(name, 0)) ? m_base
                                                                          : nullptr;
        if (found)
            *found = list != nullptr;
        return list ? list->getString(name).toQString() : QString();
    }
    double doubleFromChangesOrBase(const QString& name) const
    {
        if (m_changes.contains(name, 0))
            return m_changes.getDouble(name);
        return m_base ? m_base->getDouble(name) : OptionList(true).getDouble(name);
    }
    const OptionList* base() const { return m_base; }

private:
    static const OptionList* optionsOf(const SettingsLayer* layer) { return layer ? layer->options : nullptr; }

    const OptionList& m_changes;
    const OptionList* m_current;
    const OptionList* m_base;
};

QString rulePlaceholder(const char* text)
{
    return QCoreApplication::translate("SettingsReceiver", text);
}

// A group name translated as the option table translated it.
QString ruleGroup(const char* group)
{
    return QObject::tr(group);
}

template <typename T>
T* rulePanelChild(QObject* panel, const char* name)
{
    return panel ? panel->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

void ruleFillCombo(QComboBox* combo, const QString& placeholder, const QStringList& entries)
{
    if (!combo)
        return;
    const QSignalBlocker blocker(combo);
    combo->clear();
    combo->addItem(placeholder);
    combo->addItems(entries);
}

} // namespace

void SettingsReceiver::doDependencies(QString& name, int owner, OptionList* changes,
                                      AssetPtr<CameraReaderAsset> reader, AssetPtr<SettingsAsset> settings,
                                      QString& pluginName)
{
    if (!reader || !changes || !settings)
        return;
    if (owner != 0 && pluginName.isEmpty()) {
        qDebug("doDependencies - pluginName is empty");
        return;
    }
    AutoUser user;
    reader->waitBlock(user);
    settings->waitBlock(user);
    const QString group = changes->groupName(name, owner);
    PluginHubImpl::instance()->postControlChange(name, owner, settings, changes);
    if (owner != 0)
        return;

    // The rules read the version's settings while workers may read them too.
    std::unique_ptr<Settings> snapshot;
    {
        SettingsDataLocker locked(settings.get());
        snapshot = std::make_unique<Settings>(settings->settings);
    }
    const RuleValues values(*changes, *snapshot);
    const auto holds = [changes](const char* option) { return changes->contains(QString::fromLatin1(option), 0); };
    const auto setBool = [changes](const char* option, bool value) {
        changes->setBool(QString::fromLatin1(option), 0, value);
    };
    // Presets and lens guesses ask the camera; a master no reader takes has
    // none, and the edit is dropped rather than guessed.
    const auto cameraOrDrop = [&]() -> CameraReader* {
        if (reader->reader)
            return reader->reader;
        qDebug("SettingsReceiver::doDependencies() - no camera reader for \"%s\", the change is dropped",
               qPrintable(name));
        changes->clearAll();
        return nullptr;
    };

    if (group == ruleGroup("White Balance")) {
        if (name == QLatin1String("kelvin") || name == QLatin1String("tint")) {
            changes->setInt(QStringLiteral("whitetype"), 0, 7);
            setBool("whiteauto", true);
            const int kelvin = values.intValue(QStringLiteral("kelvin"));
            const int tint = values.intValue(QStringLiteral("tint"));
            changes->setInt(QStringLiteral("kelvin"), 0, kelvin);
            changes->setInt(QStringLiteral("ckelvin"), 0, kelvin);
            changes->setInt(QStringLiteral("tint"), 0, tint);
            changes->setInt(QStringLiteral("ctint"), 0, tint);
        } else if (name == QLatin1String("whitetype")) {
            setBool("whiteauto", true);
            const int preset = changes->getInt(QStringLiteral("whitetype"));
            if (preset <= 5 || preset == 8) {
                CameraReader* camera = cameraOrDrop();
                if (!camera)
                    return;
                float red = 0;
                float green = 0;
                float blue = 0;
                camera->getWB(red, green, blue, preset);
                int kelvin = 0;
                int tint = 0;
                if (preset <= 5) {
                    camera->calcTemp(red, green, blue, &kelvin, &tint);
                } else {
                    // The as-shot preset: the temperature the reader keeps,
                    // renewed by this conversion, and the tint it kept from
                    // the EXIF data.
                    int unusedTint = 0;
                    camera->calcTemp(red, green, blue, nullptr, &unusedTint);
                    kelvin = camera->asShotKelvin;
                    tint = camera->asShotTint;
                }
                changes->setInt(QStringLiteral("kelvin"), 0, kelvin);
                changes->setInt(QStringLiteral("tint"), 0, tint);
            } else if (preset == 6 || preset == 7) {
                const bool last = preset == 6;
                changes->setInt(QStringLiteral("kelvin"), 0,
                                values.intValue(last ? QStringLiteral("lkelvin") : QStringLiteral("ckelvin")));
                changes->setInt(QStringLiteral("tint"), 0,
                                values.intValue(last ? QStringLiteral("ltint") : QStringLiteral("ctint")));
            }
        }
    } else if (name == QLatin1String("pctintmeta")) {
        if (!holds("pcenabled"))
            setBool("pcenabled", true);
    } else if (group == ruleGroup("Noise Ninja")) {
        if (!holds("bnn_enabled"))
            setBool("bnn_enabled", true);
    } else if (group == ruleGroup("Perfectly Clear Noise Removal")) {
        if (!holds("PCNOn")) {
            setBool("PCNOn", true);
            if (name == QLatin1String("PCNPreset")) {
                PFCNParams params;
                params.iso = -1;
                params.engine = -1;
                params.strength = -1;
                params.detail = -1;
                params.cameraModel = nullptr;
                PrefillParams(&params, changes->getInt(QStringLiteral("PCNPreset")));
                // A field the library leaves at -1 has no value for the
                // preset; a strength of -1 is none the filter can use.
                if (params.strength != -1)
                    changes->setInt(QStringLiteral("PCNStrength"), 0, params.strength);
                if (params.detail != -1)
                    changes->setInt(QStringLiteral("PCNDetail"), 0, params.detail);
            }
        }
    } else if (group == ruleGroup("RAW Noise")) {
        if (!holds("rn_enabled")) {
            setBool("rn_enabled", true);
            if (!holds("rn_smooth_enabled"))
                setBool("rn_smooth_enabled", true);
        }
        if (holds("rn_enabled") && !changes->getBool(QStringLiteral("rn_enabled")))
            setBool("rn_smooth_enabled", false);
    } else if (group == ruleGroup("Local Contrast")) {
        if (!holds("lc_enabled"))
            setBool("lc_enabled", true);
    } else if (group == ruleGroup("Mirror")) {
        if (name == QLatin1String("bMirrorOn")) {
            const int rotation = values.base() ? values.base()->getInt(QStringLiteral("autorotate")) : 0;
            if (rotation != 0 && rotation != 2)
                changes->setInt(QStringLiteral("autorotate"), 0, (rotation + 2) % 4);
        }
    } else if (group == ruleGroup("Sharpening")) {
        if (name == QLatin1String("newsharpen") || name == QLatin1String("sharpensense"))
            setBool("sharpenon", true);
    } else if (group == ruleGroup("Lens Correction")) {
        if (name == QLatin1String("warpcaby") || (name == QLatin1String("warpcarc") && !holds("warpcaon")))
            setBool("warpcaon", true);
        if (name == QLatin1String("vignetterad") || name == QLatin1String("vignetteamt"))
            setBool("vignetteon", true);
        const QString lensName = rulePlaceholder("Lens");
        if (name == QLatin1String("warpa") || name == QLatin1String("warpb") || name == QLatin1String("warpc")) {
            qDebug("doDependencies - coefficients changed, unsetting lens");
            changes->setString(QStringLiteral("profilelens"), 0, lensName);
        }
        LensDB* lenses = globals ? globals->lensDB : nullptr;
        const bool profileOption = name == QLatin1String("profilemake") || name == QLatin1String("profilemodel")
                                   || name == QLatin1String("profilelens") || name == QLatin1String("warpfocal");
        if (!lenses || !profileOption)
            return;
        CameraReader* camera = cameraOrDrop();
        if (!camera)
            return;
        const QString makePlaceholder = rulePlaceholder("Manufacturer");
        const QString modelPlaceholder = rulePlaceholder("Model");
        QString make = makePlaceholder;
        QString model = modelPlaceholder;
        const LensGuessInfo_tag guess = camera->lensGuess;
        const bool makeChanged = holds("profilemake");
        const bool modelChanged = holds("profilemodel");
        bool lensChanged = holds("profilelens");
        const bool focalChanged = holds("warpfocal");

        if (makeChanged) {
            make = changes->getString(QStringLiteral("profilemake")).toQString();
            if (m_panel) {
                auto* makeCombo = rulePanelChild<QComboBox>(m_panel, "profilemake_combo");
                if (makeCombo && makeCombo->count() == 0) {
                    QStringList makers;
                    lenses->getMakers(makers);
                    ruleFillCombo(makeCombo, makePlaceholder, makers);
                }
                changes->setString(QStringLiteral("profilemodel"), 0, modelPlaceholder);
                QStringList models;
                lenses->getModels(models, make);
                ruleFillCombo(rulePanelChild<QComboBox>(m_panel, "profilemodel_combo"), modelPlaceholder, models);
                changes->setString(QStringLiteral("profilelens"), 0, lensName);
                ruleFillCombo(rulePanelChild<QComboBox>(m_panel, "profilelens_combo"), lensName, {});
            }
        }
        if (modelChanged) {
            model = changes->getString(QStringLiteral("profilemodel")).toQString();
            bool found = false;
            make = values.fromChangesOrBase(QStringLiteral("profilemake"), &found);
            if (found && make == makePlaceholder && model != modelPlaceholder) {
                BString menuMake;
                BString menuModel;
                lenses->getMenuMakeModel(guess.make, guess.model, menuMake, menuModel);
                make = menuMake.toQString();
                changes->setString(QStringLiteral("profilemake"), 0, make);
            }
            if (!lensChanged) {
                BString lens;
                lenses->guessBestLens(guess.make, guess.model, guess.focal, guess.minFocal, guess.maxFocal,
                                      guess.aperture, guess.aperture, lens);
                const QString guessed = lens.toQString().isEmpty() ? lensName : lens.toQString();
                changes->setString(QStringLiteral("profilelens"), 0, guessed);
                lensChanged = true;
            }
            if (m_panel) {
                QStringList lensNames;
                lenses->getLensesForCamera(lensNames, make, model);
                ruleFillCombo(rulePanelChild<QComboBox>(m_panel, "profilelens_combo"), lensName, lensNames);
            }
        }
        if (lensChanged || focalChanged) {
            Coefficients_tag coefficients;
            bool calibrated = false;
            if (!(lensChanged && changes->getString(QStringLiteral("profilelens")).toQString() == lensName)) {
                const QString profileMake = values.fromChangesOrBase(QStringLiteral("profilemake"));
                const QString profileModel = values.fromChangesOrBase(QStringLiteral("profilemodel"));
                const QString profileLens = values.fromChangesOrBase(QStringLiteral("profilelens"));
                const float focal = float(values.doubleFromChangesOrBase(QStringLiteral("warpfocal")));
                lenses->getCoefficients(profileMake, profileModel, profileLens, focal, coefficients, calibrated);
                if (focalChanged)
                    changes->setString(QStringLiteral("profilelens"), 0, profileLens);
            }
            changes->setDouble(QStringLiteral("warpa"), 0, coefficients.a);
            changes->setDouble(QStringLiteral("warpb"), 0, coefficients.b);
            changes->setDouble(QStringLiteral("warpc"), 0, coefficients.c);
            if (m_panel) {
                const char* const edits[] = {"warpa_edit", "warpb_edit", "warpc_edit"};
                const float figures[] = {coefficients.a, coefficients.b, coefficients.c};
                for (int i = 0; i < 3; ++i) {
                    if (auto* spin = rulePanelChild<QDoubleSpinBox>(m_panel, edits[i]))
                        spin->setValue(figures[i]);
                }
                if (auto* notice = rulePanelChild<QWidget>(m_panel, "uncalibrated"))
                    notice->setVisible(!calibrated);
            }
        }
    }
}
