// A tool bar that follows the command hub's hot version: it holds the
// version and hears the change notifications of the version, its settings
// and its image master. The browser and image tool bars derive from it and
// fill themselves in settingsChanged and assetChanged.
#pragma once

#include "tasks/assets/AssetPtr.h"
#include "tasks/assets/AssetRequestor.h"

#include <QToolBar>

class SettingsAsset;
class VersionAsset;

class HotnessToolBar : public QToolBar, private AssetRequestor
{
    Q_OBJECT

public:
    explicit HotnessToolBar(QWidget* parent = nullptr);
    ~HotnessToolBar() override;

    const AssetPtr<VersionAsset>& hotVersion() const { return m_hot; }

public slots:
    virtual void hotnessChanged(const AssetPtr<VersionAsset>& newhot);

protected:
    // The callbacks subclasses override; the base ones do nothing.
    void settingsChanged(const AssetPtr<SettingsAsset>& settingsAsset, const AssetPtr<VersionAsset>& version,
                         Settings* settings, bool before) override;
    void assetChanged(const BaseAssetPtr& asset) override;
    // Counts hot changes: a change whose wait outlived a newer one leaves the
    // bar to the newer.
    quint64 hotGeneration() const { return m_generation; }

private:
    void releaseHot();

    AssetPtr<VersionAsset> m_hot;
    quint64 m_generation = 0;
};
