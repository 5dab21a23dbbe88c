#include "core/scribe/IptcDataSetSnapshot.h"

#include <mutex>

namespace {

std::mutex& iptcSnapshotLock()
{
    static std::mutex lock;
    return lock;
}

std::shared_ptr<const IptcDataSetSnapshot>& iptcSnapshotSlot()
{
    static std::shared_ptr<const IptcDataSetSnapshot> slot = std::make_shared<const IptcDataSetSnapshot>();
    return slot;
}

} // namespace

const IptcDataSetSnapshot::Set* IptcDataSetSnapshot::findSet(const QString& name) const
{
    for (const Set& set : m_sets) {
        if (set.name == name)
            return &set;
    }
    return nullptr;
}

const IptcDataSetSnapshot::Set* IptcDataSetSnapshot::findSetOrFirst(const QString& name) const
{
    if (const Set* set = findSet(name))
        return set;
    return m_sets.isEmpty() ? nullptr : &m_sets.first();
}

QString IptcDataSetSnapshot::fieldId(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char(';')) + 1);
}

std::shared_ptr<const IptcDataSetSnapshot> IptcDataSetSnapshot::current()
{
    const std::lock_guard<std::mutex> guard(iptcSnapshotLock());
    return iptcSnapshotSlot();
}

void IptcDataSetSnapshot::publish(std::shared_ptr<const IptcDataSetSnapshot> snapshot)
{
    if (!snapshot)
        snapshot = std::make_shared<const IptcDataSetSnapshot>();
    // The old copy is released outside the lock: a reader may hold it.
    std::shared_ptr<const IptcDataSetSnapshot> old;
    {
        const std::lock_guard<std::mutex> guard(iptcSnapshotLock());
        old = std::move(iptcSnapshotSlot());
        iptcSnapshotSlot() = std::move(snapshot);
    }
}
