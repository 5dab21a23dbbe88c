#include "ui/frame/HotnessToolBar.h"

#include "commands/selection/Commander.h"
#include "core/state/Globals.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "tasks/threads/AutoUser.h"
#include "ui/base/ZandrelStyle.h"

#include <QDebug>

HotnessToolBar::HotnessToolBar(QWidget* parent) : QToolBar(parent)
{
    if (globals && globals->style)
        globals->style->applyTo(this);
    connect(Commander::instance(), &Commander::hotnessChanged, this, &HotnessToolBar::hotnessChanged);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

HotnessToolBar::~HotnessToolBar()
{
    releaseHot();
}

void HotnessToolBar::releaseHot()
{
    if (!m_hot)
        return;
    const AssetPtr<SettingsAsset> settings = m_hot->settingsAsset();
    if (settings)
        removeAsset(BaseAssetPtr(settings.get()));
    removeAsset(BaseAssetPtr(m_hot.get()));
    const BaseAssetPtr master(m_hot->imageMaster());
    if (master)
        removeAsset(master);
    m_hot = AssetPtr<VersionAsset>();
}

void HotnessToolBar::hotnessChanged(const AssetPtr<VersionAsset>& newhot)
{
    const quint64 generation = ++m_generation;
    releaseHot();
    m_hot = newhot;
    if (!newhot)
        return;
    const AssetPtr<SettingsAsset> settings = newhot->settingsAsset();
    addAsset(BaseAssetPtr(newhot.get()), 0);
    if (settings)
        addAsset(BaseAssetPtr(settings.get()), 0);
    {
        AutoUser user;
        const int versionError = newhot->waitBlock(user);
        // The GUI thread's wait runs the event loop: a newer hot version may
        // have come meanwhile, and it fills the bar.
        if (generation != m_generation)
            return;
        if (versionError != 0)
            qWarning() << "HotnessToolBar::hotnessChanged: waiting for the version ended with" << versionError;
    }
    if (settings) {
        AutoUser user;
        const int settingsError = settings->waitBlock(user);
        if (generation != m_generation)
            return;
        if (settingsError != 0)
            qWarning() << "HotnessToolBar::hotnessChanged: waiting for the settings ended with" << settingsError;
        settingsChanged(settings, newhot, &settings->settings, false);
        if (generation != m_generation)
            return;
    }
    const BaseAssetPtr master(newhot->imageMaster());
    if (master) {
        addAsset(master, 0);
        assetChanged(master);
    }
}

void HotnessToolBar::settingsChanged(const AssetPtr<SettingsAsset>&, const AssetPtr<VersionAsset>&, Settings*,
                                     bool)
{
}

void HotnessToolBar::assetChanged(const BaseAssetPtr&) {}
