#include "ui/viewer/panels/RedeyeToolSetting.h"

#include "commands/bulk/SettingsChangedCmd.h"
#include "commands/selection/Commander.h"
#include "core/base/BError.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/threads/AutoUser.h"

#include <QDebug>
#include <QSignalBlocker>

#include <exception>
#include <memory>

RedeyeToolSetting::RedeyeToolSetting(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    setupUi(this);
    setObjectName(name ? QLatin1String(name) : QStringLiteral("RedeyeToolSetting"));
    setBasePriority(170000);
    if (const AssetPtr<VersionAsset> hot = Commander::instance()->hotness())
        hotnessChanged(hot);
    connect(Commander::instance(), &Commander::hotnessChanged, this, &RedeyeToolSetting::hotnessChanged);
    connect(m_slider, &QSlider::valueChanged, this, &RedeyeToolSetting::updateEditValue);
    connect(m_edit, &QSpinBox::editingFinished, this, &RedeyeToolSetting::updateSliderValue);
    connect(m_checkBox, &QCheckBox::stateChanged, this, &RedeyeToolSetting::stateChanged);
}

RedeyeToolSetting::~RedeyeToolSetting()
{
    if (m_version) {
        removeAsset(BaseAssetPtr(m_version.get()));
        removeAsset(BaseAssetPtr(m_version->settingsAsset().get()));
    }
}

void RedeyeToolSetting::updateUI(bool bVisible)
{
    if (bVisible && m_version)
        refresh();
}

void RedeyeToolSetting::refresh()
{
    const AssetPtr<SettingsAsset> settings = m_version->settingsAsset();
    settingsChanged(settings, m_version, &settings->settings, false);
}

void RedeyeToolSetting::hotnessChanged(const AssetPtr<VersionAsset>& hotness)
{
    if (hotness.get() == m_version.get())
        return;
    if (m_version) {
        removeAsset(BaseAssetPtr(m_version.get()));
        removeAsset(BaseAssetPtr(m_version->settingsAsset().get()));
    }
    m_version = hotness;
    if (!m_version)
        return;
    const AssetPtr<SettingsAsset> settings = m_version->settingsAsset();
    addAsset(BaseAssetPtr(m_version.get()), 0);
    addAsset(BaseAssetPtr(settings.get()), 0);
    AutoUser user;
    m_version->waitBlock(user);
    settings->waitBlock(user);
    refresh();
}

void RedeyeToolSetting::settingsChanged(const AssetPtr<SettingsAsset>& settingsAsset, const AssetPtr<VersionAsset>&,
                                        Settings* settings, bool advanceNotice)
{
    if (!settings || advanceNotice || !m_version || !settingsAsset)
        return;
    if (Commander::instance()->hotness().get() != m_version.get())
        return;
    AutoUser user;
    settingsAsset->waitBlock(user);
    SettingsDataLocker locker(settingsAsset.get());
    const SettingsLayer* base = settings->layerByID(Settings::kBaseLayerId);
    if (!base || !base->options)
        return;
    bool hasSize = false, hasEnable = false;
    const int size = base->options->getInt(QStringLiteral("redeyeSize"), 0, hasSize);
    const bool enable = base->options->getBool(QStringLiteral("redeyeEnable"), 0, hasEnable);
    if (!hasSize && !hasEnable)
        return;
    if (hasSize) {
        // The field first: the slider's signal then finds both equal and
        // sends nothing.
        m_edit->setValue(size);
        m_slider->setValue(size);
    }
    if (hasEnable) {
        const QSignalBlocker quiet(m_checkBox);
        m_checkBox->setChecked(enable);
    }
    update();
}

void RedeyeToolSetting::updateEditValue(int value)
{
    if (value == m_edit->value())
        return;
    m_edit->setValue(value);
    auto* list = new OptionList(true);
    list->setInt(QStringLiteral("redeyeSize"), 0, value);
    sendSettingsChange(list, tr("Set redeye size"));
}

void RedeyeToolSetting::updateSliderValue()
{
    const int value = m_edit->value();
    if (value == m_slider->value())
        return;
    m_slider->setValue(value);
    auto* list = new OptionList(true);
    list->setInt(QStringLiteral("redeyeSize"), 0, value);
    sendSettingsChange(list, tr("Set redeye size"));
}

void RedeyeToolSetting::stateChanged(int value)
{
    auto* list = new OptionList(true);
    list->setBool(QStringLiteral("redeyeEnable"), 0, value == Qt::Checked);
    sendSettingsChange(list, tr("Enable/disable redeye"));
}

void RedeyeToolSetting::sendSettingsChange(OptionList* list, const QString& text)
{
    std::unique_ptr<OptionList> owned(list);
    if (!m_version || !owned)
        return;
    try {
        auto change = std::make_unique<Settings>(true);
        change->curLayer = -1;
        SettingsLayer* base = change->layerByID(Settings::kBaseLayerId);
        delete base->options;
        base->options = owned.release();
        m_version->validateOptions(change.get());
        QList<DbID> ids{m_version->id()};
        Commander::instance()->push(new SettingsChangedCmd(ids, change.release(), text, QStringList()));
    } catch (const BError& error) {
        qWarning() << "RedeyeToolSetting::sendSettingsChange - Error sending redeye settings" << error.message();
    } catch (const std::exception& error) {
        qWarning() << "RedeyeToolSetting::sendSettingsChange - Error sending redeye settings" << error.what();
    }
}
