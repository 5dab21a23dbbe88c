// The one object through which the interface reads and edits the layers and
// regions of the hot version. It follows the command hub's hot version and
// keeps that version's layers by position with the current layer and
// region; every user action on layers and regions becomes one undoable
// settings change pushed on the command hub. It never edits the live
// settings itself: the pushed command applies the change, and the settings
// notice that follows brings the manager and its views up to date.
// GUI thread only.
#pragma once

#include "tasks/assets/AssetPtr.h"
#include "tasks/assets/AssetRequestor.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include <functional>

class AutoUser;
class CRegionManagerView;
class RegionMimeData;
class Settings;
class SettingsAsset;
class SettingsLayer;
class SettingsRegion;
class VersionAsset;

class CRegionManager : public QObject, public AssetRequestor
{
    Q_OBJECT

public:
    // The full edition's limit of layers (the main and heal/clone layers
    // count) for adding and duplicating.
    static constexpr int kMaxLayers = 11;

    explicit CRegionManager(QObject* parent = nullptr);
    ~CRegionManager() override;

    // The program's manager (the one made last and still alive), which the
    // context views edit through; null before the tool bar made it.
    static CRegionManager* instance();

    // ---- queries ----
    int layerCount() const { return m_layers.size(); }
    SettingsLayer* getLayer(int position) const { return m_layers.value(position, nullptr); }
    static SettingsRegion* getRegion(SettingsLayer* layer, int position);
    static int regionCount(SettingsLayer* layer);
    // The region's position in its layer, -1 when the layer does not hold it.
    static int regionIndex(SettingsLayer* layer, SettingsRegion* region);
    // The managed layer that holds the region at a position, or null.
    SettingsLayer* layerForRegion(SettingsRegion* region) const;
    static QString layerName(SettingsLayer* layer);
    static QString regionName(SettingsRegion* region);
    // Whether a layer may be added: the heal/clone layer when there is none
    // yet, an adjustment layer below the layer limit.
    bool canAddLayer(bool healClone) const;
    SettingsLayer* currentLayer() const { return m_currentLayer; }
    SettingsRegion* currentRegion() const { return m_currentRegion; }
    const AssetPtr<VersionAsset>& hotVersion() const { return m_hot; }

    // ---- commands, each one undo step ----
    void addLayer();
    void addHealCloneLayer();
    void invertCurrentLayer();
    void duplicateCurrentLayer();
    void setLayerName(SettingsLayer* layer, const QString& text);
    void setRegionName(SettingsRegion* region, const QString& text);
    void setLayerEnabled(SettingsLayer* layer, bool on);
    void setRegionEnabled(SettingsRegion* region, bool on);
    void setCurrentLayer(SettingsLayer* layer, SettingsRegion* region);
    void setCurrentRegion(SettingsRegion* region);
    void deleteLayer(SettingsLayer* layer);
    void deleteRegion(SettingsRegion* region);
    // Moves the dragged layers or regions; false, with the reason logged
    // and nothing pushed, when a rule forbids the drop.
    bool dropMove(const RegionMimeData* data, int row, int column, SettingsLayer* target);
    // The context views' changes: `layer` (a changed copy) or `region` (a
    // changed copy, for the live `layer`) passes to the pushed change.
    virtual void postLayerChange(SettingsLayer* layer, QString text);
    virtual void postRegionChange(const SettingsLayer* layer, SettingsRegion* region, QString text);

    void addView(CRegionManagerView* view);
    // Whether the views were brought up to date at least once: a view made
    // later is brought up to date when made, as the others were.
    bool viewsUpdated() const { return m_viewsUpdated; }
    // Both handles of the command hub's hot version, waited for; false when
    // there is no hot version or it has no settings.
    static bool validateSettings(AssetPtr<VersionAsset>& version, AssetPtr<SettingsAsset>& settings, AutoUser& user);
    void withHotSettings(const std::function<void(const Settings& hot)>& work);

public slots:
    void hotnessChanged(const AssetPtr<VersionAsset>& version);

protected:
    void settingsChanged(const AssetPtr<SettingsAsset>& settingsAsset, const AssetPtr<VersionAsset>& version,
                         Settings* settings, bool before) override;
    bool event(QEvent* event) override;

private:
    // Pushes the change (which the command takes) for the hot version;
    // false when the push failed or there is no hot version. Each push is a
    // step of its own: the settings history folds alike changes of a layer
    // (a drag on the image), and the manager's and the views' changes are
    // whole-layer or whole-region copies, all alike, each one user action,
    // so the open step is closed before and after.
    bool push(Settings* change, const QString& text);
    void releaseHot();
    // Re-reads the layers and the current layer and region of the hot
    // settings; with `views` the views are refreshed as well.
    void refresh(bool views = true);
    // An undo step taken or pushed: the settings notice that refreshes the
    // views comes through the event loop, so the map is re-read at once and
    // the views drop the rows of layers and regions the change may have
    // deleted, never showing them in between.
    void stepTaken();
    void updateViews();
    // The new layer of add and add heal/clone; the caller passes it on.
    void addNewLayer(int id, int position, const QString& name);
    // The hot settings' layer count reached the limit: tells the user.
    bool refuseAtLimit(const Settings& hot) const;

    AssetPtr<VersionAsset> m_hot;
    QMap<int, SettingsLayer*> m_layers;
    // The registered panels; one that is gone is skipped.
    QList<QPointer<CRegionManagerView>> m_views;
    bool m_viewsUpdated = false;
    SettingsLayer* m_currentLayer = nullptr;
    SettingsRegion* m_currentRegion = nullptr;
    // Pushes in progress; a delete request arriving inside one waits for
    // its end (m_deferred) rather than nesting a second push.
    int m_pushing = 0;
    QList<QPair<int, int>> m_deferred;
};
