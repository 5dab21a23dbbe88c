// The two references into a catalog: a catalog index (0 is the root
// database) and a 64-bit key within it, 0 naming nothing.
// - DbID names one row of a table by its row id.
// - HID names one entry of a container (a `Container` row) or one `Browse`
//   row by its handle.
// They share one implementation but stay distinct types, so a row id is
// never passed where a handle is expected. Both order by catalog, then key,
// unsigned, so they can key ordered maps.
#pragma once

#include <QDebug>
#include <QHashFunctions>
#include <QtGlobal>

template <class Self>
class CatalogKey
{
public:
    constexpr CatalogKey() = default;
    constexpr CatalogKey(quint64 catalog, quint64 key) : m_catalog(catalog), m_key(key) {}

    constexpr quint64 catalog() const { return m_catalog; }
    void setCatalog(quint64 catalog) { m_catalog = catalog; }

    // Both halves set: the reference can name a row or an entry.
    constexpr bool isComplete() const { return m_catalog != 0 && m_key != 0; }

    friend constexpr bool operator==(const Self& a, const Self& b)
    {
        return a.m_catalog == b.m_catalog && a.m_key == b.m_key;
    }
    friend constexpr bool operator!=(const Self& a, const Self& b) { return !(a == b); }
    friend constexpr bool operator<(const Self& a, const Self& b)
    {
        return a.m_catalog != b.m_catalog ? a.m_catalog < b.m_catalog : a.m_key < b.m_key;
    }

    // Hash tables use the low 32 bits of the key.
    friend uint qHash(const Self& id, uint seed = 0) { return uint(id.m_key & 0xffffffffu) ^ seed; }

    // Five items, separated by the stream's blanks: DbID( 3 : 42 )
    friend QDebug operator<<(QDebug debug, const Self& id)
    {
        QDebugStateSaver saver(debug);
        debug.space() << Self::kDebugName << id.m_catalog << ":" << id.m_key << ")";
        return debug;
    }

protected:
    quint64 m_catalog = 0;
    quint64 m_key = 0;
};

class DbID : public CatalogKey<DbID>
{
public:
    static constexpr const char* kDebugName = "DbID(";
    using CatalogKey::CatalogKey;

    constexpr quint64 row() const { return m_key; }
    void setRow(quint64 row) { m_key = row; }
};

class HID : public CatalogKey<HID>
{
public:
    static constexpr const char* kDebugName = "HID(";
    using CatalogKey::CatalogKey;

    constexpr quint64 handle() const { return m_key; }
    void setHandle(quint64 handle) { m_key = handle; }
};

Q_DECLARE_TYPEINFO(DbID, Q_MOVABLE_TYPE);
Q_DECLARE_TYPEINFO(HID, Q_MOVABLE_TYPE);
