// The worker that reads the cells' per-version values (rotation, rating,
// flag, label, settings and crop marks, the master's dirty flag, the name
// and the master-version link) from the catalogs, two statements per
// catalog and pass (prepared once on each thread's connection), and hands
// them to the cells: the visible cells first, then the cells the
// look-ahead thread made for what comes into sight next, then the other
// placed cells; while the view asks for the cells in sight alone (a
// folder's first frames), only those.
#pragma once

#include "catalog/engine/DbSpec.h"
#include "core/base/DbID.h"
#include "tasks/assets/Asset.h"

#include <QMap>
#include <QSet>

#include <atomic>
#include <memory>
#include <vector>

class ThumbItem;
class ThumbView;
struct ThumbPublishedCells;
struct ThumbViewShared;

class ThumbDataAsset : public Asset
{
public:
    explicit ThumbDataAsset(ThumbView* view);
    ~ThumbDataAsset() override;

    bool valid() override;
    TMReturnStatus run() override;
    // A pass comes when the view sets the workers going, one at a time.
    bool comesInRuns() const override { return false; }
    // Sets the worker going again (after every placement of the cells).
    void restart();
    // Called with the view's item mutex held.
    void setExposureMap(const QMap<HID, bool>& exposure) { m_exposureMap = exposure; }
    // On the GUI thread, which alone writes it, or with the item mutex held.
    QMap<HID, bool> exposureMap() const { return m_exposureMap; }

private:
    // One batch: the values of these cells of one catalog; false when the
    // catalog is not mounted (its cells are then given up for this run).
    // For `visible` cells the names are drawn here as well.
    bool fetchCatalog(DbIndex catalog, const QList<HID>& cells, bool visible);
    // The cells of `hids` among the published ones or made ahead (null
    // where there is none), for the use `published` came with.
    static std::vector<ThumbItem*> cellsOf(const ThumbPublishedCells& published, const std::vector<HID>& hids);

    std::shared_ptr<ThumbViewShared> m_shared;
    std::atomic<bool> m_upToDate{false};
    // Restarts so far, under the wait-list lock: a run ends only when none
    // came since its last pass began, or a restart during a run would be
    // lost (the running asset is not queued again).
    quint64 m_restarts = 0;
    QMap<HID, bool> m_exposureMap;
    // Cells for which a pass found no row: left out until the next restart,
    // so that the run ends although their rows have vanished. Only the run
    // reads and writes it; a pass that finds a newer generation than the
    // one it was filled in empties it.
    QSet<HID> m_tried;
    quint64 m_triedGeneration = 0;
    // Counts restarts: a pass that a restart overtook marks nothing tried,
    // since its cells may have been made anew meanwhile.
    std::atomic<quint64> m_generation{0};
};
