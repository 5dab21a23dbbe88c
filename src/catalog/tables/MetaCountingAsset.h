// The live counts of the metadata browser (how many versions each node
// shows). A change that rewrites many versions' metadata rows in SQL takes
// those versions out of every live counter first and counts them in again
// afterwards, so that no counter reads rows halfway through the change.
// Counters register themselves for their lifetime; the registry is safe
// from any thread.
#pragma once

#include "core/base/DbID.h"

#include <QList>

class MetaCountingAsset
{
public:
    MetaCountingAsset();
    virtual ~MetaCountingAsset();
    MetaCountingAsset(const MetaCountingAsset&) = delete;
    MetaCountingAsset& operator=(const MetaCountingAsset&) = delete;

    // Takes the versions out of every live counter.
    static void uncount(QList<DbID> versions);
    // Counts the versions in again in every live counter; `notify` asks the
    // counters to tell their requestors at once.
    static void recount(QList<DbID> versions, bool notify);

protected:
    virtual void uncountVersions(const QList<DbID>& versions) = 0;
    virtual void recountVersions(const QList<DbID>& versions, bool notify) = 0;
};
