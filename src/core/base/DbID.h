// A reference to one row of one catalog: the catalog index (0 is the root
// database) and the row id within it (0 names no row). Ordered by catalog,
// then row, both unsigned, so it can key ordered maps.
#pragma once

#include <QDebug>
#include <QHashFunctions>
#include <QtGlobal>

class DbID
{
public:
    constexpr DbID() = default;
    constexpr DbID(quint64 catalog, quint64 row) : m_catalog(catalog), m_row(row) {}

    constexpr quint64 catalog() const { return m_catalog; }
    constexpr quint64 row() const { return m_row; }
    void setCatalog(quint64 catalog) { m_catalog = catalog; }
    void setRow(quint64 row) { m_row = row; }

    // Both halves set: the reference can name a row.
    constexpr bool isComplete() const { return m_catalog != 0 && m_row != 0; }

    friend constexpr bool operator==(const DbID& a, const DbID& b)
    {
        return a.m_catalog == b.m_catalog && a.m_row == b.m_row;
    }
    friend constexpr bool operator!=(const DbID& a, const DbID& b) { return !(a == b); }
    friend constexpr bool operator<(const DbID& a, const DbID& b)
    {
        return a.m_catalog != b.m_catalog ? a.m_catalog < b.m_catalog : a.m_row < b.m_row;
    }

private:
    quint64 m_catalog = 0;
    quint64 m_row = 0;
};

// Hash tables keyed by DbID use the low 32 bits of the row id.
inline uint qHash(const DbID& id, uint seed = 0)
{
    return uint(id.row() & 0xffffffffu) ^ seed;
}

// Five items, separated by the stream's blanks: DbID( 3 : 42 )
inline QDebug operator<<(QDebug debug, const DbID& id)
{
    QDebugStateSaver saver(debug);
    debug.space() << "DbID(" << id.catalog() << ":" << id.row() << ")";
    return debug;
}

Q_DECLARE_TYPEINFO(DbID, Q_MOVABLE_TYPE);
