// Follows the hot version for the settings history panel: builds one entry
// for the settings before any step and one per history step, knows the row
// of the current step, rebuilds after each settings change of the version
// and pushes the revert when the user picks another row.
#pragma once

#include "tasks/assets/AssetPtr.h"
#include "tasks/assets/AssetRequestor.h"

#include <QObject>

class CHistoryItem;
class CSettingsHistoryWidget;
class Settings;
class SettingsAsset;
class VersionAsset;

class CSettingsHistoryController : public QObject, private AssetRequestor
{
    Q_OBJECT

public:
    // Follows the command hub's hot version from now on.
    explicit CSettingsHistoryController(CSettingsHistoryWidget* widget);
    ~CSettingsHistoryController() override;

    virtual CHistoryItem* getRootItem() const { return m_root; }
    virtual AssetPtr<VersionAsset> version() const { return m_version; }
    // Pushes "Revert History" to the row; nothing without a version.
    virtual void revertToHistory(int row);
    // The entry of the current row, or null.
    virtual CHistoryItem* currentItem() const;
    int currentRow() const { return m_currentRow; }

    void settingsChanged(const AssetPtr<SettingsAsset>& settingsAsset, const AssetPtr<VersionAsset>& version,
                         Settings* settings, bool before) override;

public slots:
    virtual void hotnessChanged(AssetPtr<VersionAsset> newhot);

private:
    // From the asset's history, or the one initial entry without one.
    void buildEntries(SettingsAsset* settingsAsset);

    CSettingsHistoryWidget* m_widget;
    AssetPtr<VersionAsset> m_version;
    CHistoryItem* m_root = nullptr;
    int m_currentRow = 0;
};
