// One layer of a version's develop settings: an option list and the regions
// that limit where it acts. Layer 0 is the base layer, which holds the
// values for the whole image and is always enabled.
//
// The same class describes a change to a layer (see Settings::update): then
// only what is set counts, and delRegions, removedOptions and curRegion
// carry what to delete, remove and select.
#pragma once

#include "core/base/BString.h"
#include "core/base/XMPToolkit.h"
#include "core/base/XQString.h"
#include "settings/ILayer.h"
#include "settings/NewSettingsItem.h"

#include <QList>
#include <QMap>

class OptionList;
struct PreservedXmpOptions;
class SettingsRegion;

class SettingsLayer : public ILayer
{
public:
    // Stored layers are outside input: at most this many regions of one
    // layer are read from a sidecar or from catalog rows (the rest are
    // logged and skipped), far above what the editors let a layer hold.
    static constexpr int kMaxStoredRegions = 1000;

    // An empty layer for building changes: no option list, current region 0.
    SettingsLayer();
    // Takes over the option list (may be null) and the regions; current
    // region -1. The position index is built from the regions' positions.
    SettingsLayer(OptionList* options, QMap<int, SettingsRegion*>& regions);
    // Deep copy: option lists and regions are copied too, with their ids and
    // positions as they are.
    explicit SettingsLayer(const SettingsLayer* source);
    ~SettingsLayer() override;
    SettingsLayer(const SettingsLayer&) = delete;
    SettingsLayer& operator=(const SettingsLayer&) = delete;

    virtual bool enabled() const;
    // Ignored on the base layer.
    virtual void setEnabled(bool enabled);

    // Takes ownership. A region whose id is taken gets the next free id; one
    // without a position goes on top.
    void addRegion(SettingsRegion* region);
    // Moves the region at position `from` to index `to` (the top when `to`
    // is out of range) and renumbers the positions from 0.
    void moveRegion(int from, int to);
    void removeRegionWithID(int id);
    // Rebuilds the position index from the regions' positions, after
    // renumbering them 0, 1, 2, ... in index order when asked.
    void reorderRegions(bool renumber);
    // Makes the outline shapes render their masks again.
    void resetRegionCaches();

    // Whether the layer's regions invert their masks: its "invertRegions"
    // option. Masks are made from this, and every region's own flag follows
    // it (see syncRegionInversion).
    bool invertsRegions() const;
    // Gives every region the layer's inversion. The readers and update call
    // it, so a region's flag never outlives a toggle, an undo or a reload.
    void syncRegionInversion();
    // Removes the options that act on the whole image, which live on the
    // base layer only; true when there were any.
    bool dropWholeImageOptions();

    // Applies a change layer to this layer; returns true.
    bool update(const SettingsLayer* change, bool merge);
    // Whether two change layers have the same shape: region count, the sets
    // of options set and removed, and the enabled flag.
    bool similar(const SettingsLayer* other) const;

    // Fills a new layer from the catalog rows of its key. fromDefaults starts
    // the option list from the default values; useNewValues reads `value`,
    // otherwise `oldValue`. complete: the rows describe a whole layer;
    // otherwise a change, where missing rows leave the target unchanged.
    bool fromSettingsItems(const QList<NewSettingsItem>& rows, bool fromDefaults,
                           bool useNewValues, bool complete = true);

    // The layer as the struct at `path` (ending in "/"): its fields, its
    // regions in position order and its options. With `writePreserved` the
    // kept properties of absent plug-ins are written back among the options.
    // False after a toolkit error, which is logged; what was written stays.
    virtual bool saveXMP(TXMPMeta<XQString> meta, const QString& path, const QString& namespaceName,
                         const PreservedXmpOptions* writePreserved);
    // Reads the struct back into this layer. Layers after the first keep no
    // option that acts on the whole image. With `preserveUnknown` the
    // properties of plug-ins that are not installed are kept there. False
    // when a namespace is not registered or after a logged toolkit error;
    // what was read stays.
    virtual bool loadXMP(TXMPMeta<XQString> meta, const QString& path, bool first, const QString& namespaceName,
                         int settingsVersion, PreservedXmpOptions* preserveUnknown);

    int layerId = -1;
    int layerPos = -1;
    BString name;
    QMap<int, SettingsRegion*> regions;      // by id; owned
    QMap<int, SettingsRegion*> regionsByPos; // by position; an index
    OptionList* options = nullptr;           // owned; may be null
    QList<int> delRegions;                   // in a change: region ids to delete
    OptionList* removedOptions = nullptr;    // in a change: options to remove; owned
    // In a change: -1 leaves the current region, -2 clears it.
    int curRegion = 0;
    // In a change: the name applies even when it is empty (an empty name
    // otherwise keeps the layer's), so that naming an unnamed layer can be
    // undone.
    bool setsName = false;
    // The name is not stored but read from the layer's position ("Layer"
    // and the position): it follows the layer when it moves, and a whole
    // write stores no name for it, so that the rows read back the same at
    // every position the layer later takes. In a change: the name it sets
    // is such a name.
    bool namedByPosition = false;
    // The name a layer at `position` gets without a stored one.
    static BString positionName(int position);

protected:
    friend class Settings;
    bool m_enabled = true;

private:
    // Takes a region of a change as it is: unlike addRegion, no position is
    // given to one without (it stays where it is, or a new one goes on top,
    // when the change is applied). The index keeps the first region of a
    // shared position.
    void adopt(SettingsRegion* region);
};
