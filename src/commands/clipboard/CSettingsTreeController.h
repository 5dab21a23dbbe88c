// The settings selection: one Settings object turned into a tree per layer
// position (root, option groups, options). Options whose values differ
// from a reference (the version's default settings file, or the program's
// defaults) start checked. The user's checks of options and of layers then
// decide what copyEnabledSettings and the layer copies put into new
// settings: the clipboard's copy, presets, copy sets and default files are
// all made this way.
//
// From its construction a controller follows the command hub's hot version
// and rebuilds (dropping the user's checks) whenever that version's settings
// change. It serves any number of views, or none: the hub's copy of all
// settings and the copy sets use it without one.
//
// GUI thread only; following a version waits for its settings to load.
#pragma once

#include "commands/clipboard/CSettingsItem.h"
#include "commands/clipboard/CopyLayerChoice.h"
#include "tasks/assets/AssetPtr.h"
#include "tasks/assets/AssetRequestor.h"

#include <QList>
#include <QMap>
#include <QMultiMap>
#include <QObject>
#include <QStringList>

class CSettingsTreeModel;
class ISettingsTreeView;
class OptionList;
class Settings;
class SettingsAsset;
class VersionAsset;

class CSettingsTreeController : public QObject, private AssetRequestor
{
    Q_OBJECT

public:
    using CopyLayers = CopyLayerChoice::CopyLayers;
    // The options the copy rules and the tree name, all built in (owner 0).
    static constexpr int kMergedCurvesId = 162;

    // The settings a version's options are measured against: its defaults
    // file (the camera's own, else the general one) when it loads, else
    // the program's default option list. The caller owns them.
    static Settings* defaultsFor(const AssetPtr<VersionAsset>& version);

    // Registers a non-null view, then follows the hot version.
    explicit CSettingsTreeController(ISettingsTreeView* view = nullptr, QObject* parent = nullptr);
    ~CSettingsTreeController() override;

    // The root of the current layer position; null when there is none.
    virtual CSettingsItem* getRootItem();
    virtual void setItemEnabled(CSettingsItem* item, Qt::CheckState state);
    // The entries of the layer selection: the four layer choices in
    // layer-choice mode, else the names of the layers above the base layer
    // in position order.
    virtual QStringList layerNames();
    virtual int currentLayer() const { return m_currentLayer; }
    virtual void addView(ISettingsTreeView* view);
    void removeView(ISettingsTreeView* view);
    // The held version's notice; before-change notices are ignored.
    void settingsChanged(const AssetPtr<SettingsAsset>& settingsAsset, const AssetPtr<VersionAsset>& version,
                         Settings* settings, bool before) override;
    // A copy of `reference` decides what starts checked; null: a reference
    // without any option, so every present option starts checked.
    virtual void setImportSettings(Settings* reference);

    // Rebuilds the group maps and trees from `settings` (kept, not owned;
    // read again by the copy operations); nothing for null.
    void createSettingsMaps(Settings* settings);
    void createSettingsItems();

    void setupLayerPosCheckStateMap();
    QMap<int, Qt::CheckState>& layerPosToCheckStateMap() { return m_layerStates; }
    void layerPosToCheckStateMap(const QMap<int, Qt::CheckState>& states) { m_layerStates = states; }
    void copySetSelectedLayer(CopyLayers choice);
    CopyLayers copySetSelectedLayer() const;

    // ---- building new settings from the selection; the caller owns them ----
    Settings* copyEnabledSettings();
    void copyAllLayers(Settings* target);
    void copyEnabledLayers(Settings* target);
    void copyEnabledLayers(CopyLayers choice, Settings* target);

    // ---- modes, set once by the dialog or a copy set ----
    void setReadOnly(bool on) { m_readOnly = on; }
    bool readOnly() const { return m_readOnly; }
    void setSingleColumn(bool on) { m_singleColumn = on; }
    bool singleColumn() const { return m_singleColumn; }
    void setBlankUncheckedValues(bool on) { m_blankUnchecked = on; }
    bool blankUncheckedValues() const { return m_blankUnchecked; }
    void setLayerChoice(bool on) { m_layerChoice = on; }
    bool layerChoice() const { return m_layerChoice; }

    // Told to begin and end a reset around every rebuild; not owned.
    void setModel(CSettingsTreeModel* model) { m_model = model; }
    Settings* settings() const { return m_settings; }
    const Settings* reference() const { return m_reference; }
    const AssetPtr<VersionAsset>& version() const { return m_version; }

public slots:
    virtual void setVersion(const AssetPtr<VersionAsset>& version, Settings* settings);
    void setVersion(const AssetPtr<VersionAsset>& version) { setVersion(version, nullptr); }
    // The views always show layer position 0: kept for views that offer
    // another layer, acted on by none.
    void setCurrentLayer(int index) { Q_UNUSED(index) }
    void enableAll();
    void enableAllButRotation();
    void enableForCopyAllSettings();
    void enableForSpecificSettings(Settings* copySetSettings);
    void enableNone();
    void resetEnabled();

signals:
    void layerIndexChanged(int index);

private:
    // The option list of the source's layer at the current position.
    OptionList* sourceOptions() const;
    // Every entry of the layer selection Unchecked but the one given; the
    // two constants check all or none.
    static constexpr int kAllLayers = -1;
    static constexpr int kNoLayers = -2;
    void setLayerStates(int checkedIndex);
    void notifyAll(CSettingsItem* first, CSettingsItem* last);
    void stopFollowing();
    void replaceReference(Settings* reference);
    static Settings* programDefaults();


    AssetPtr<VersionAsset> m_version;
    int m_currentLayer = -1;
    QList<ISettingsTreeView*> m_views;
    Settings* m_settings = nullptr;
    Settings* m_reference = nullptr;
    QList<QMultiMap<QString, CSettingsInfo>> m_groupMaps;
    QList<CSettingsItem*> m_roots;
    bool m_readOnly = false;
    bool m_singleColumn = false;
    bool m_blankUnchecked = false;
    bool m_layerChoice = false;
    QMap<int, Qt::CheckState> m_layerStates;
    CSettingsTreeModel* m_model = nullptr;
};
