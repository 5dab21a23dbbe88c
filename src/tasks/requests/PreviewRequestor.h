// Writes version records with their previews, a few at a time. Versions are
// identified by their catalog id; each is pending (waiting for a place),
// in flight (its writer queued or running) or gone. At most three writers
// are in flight at a time.
//
// Lock order: the requestor's mutex, then a writer's asset lock.
#pragma once

#include "core/base/DbID.h"
#include "tasks/assets/AssetRequestor.h"

#include <QMap>

#include <mutex>

class PreviewRequestor : public AssetRequestor
{
public:
    static constexpr int kBasePriority = 110000;
    static constexpr int kMaxInFlight = 3;

    static PreviewRequestor* instance();
    // A requestor of its own; the program uses instance().
    PreviewRequestor();

    // A new version to write (called by the folder import on io workers).
    void addVersion(const DbID& id);
    // A version whose record must be written again (the settings requestor
    // hands over versions still modified after their settings were written).
    // It waits for a place like any other: many writers at once would push
    // each other's decoded raw data out of the cache and decode it again.
    void addVersion(const BaseAssetPtr& version);

    void assetComplete(const BaseAssetPtr& asset, int error) override;

    QList<DbID> pending() const;
    QList<DbID> inFlight() const;

private:
    // The caller holds the mutex.
    void sendOne();
    void sendVersion(const BaseAssetPtr& version);

    QMap<DbID, DbID> m_pending;
    // Pending versions handed over as assets, kept alive until sent: such a
    // version need not be in the asset manager's id list.
    QMap<DbID, BaseAssetPtr> m_pendingAssets;
    QMap<DbID, DbID> m_inFlight;
    mutable std::mutex m_mutex;
};
