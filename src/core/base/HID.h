// A reference to one entry of a container (a `Container` row) or to one
// `Browse` row: the catalog index and the row's handle. Compared and ordered
// like DbID: catalog first, then handle, both unsigned.
#pragma once

#include <QDebug>
#include <QHashFunctions>
#include <QtGlobal>

class HID
{
public:
    constexpr HID() = default;
    constexpr HID(quint64 catalog, quint64 handle) : m_catalog(catalog), m_handle(handle) {}

    constexpr quint64 catalog() const { return m_catalog; }
    constexpr quint64 handle() const { return m_handle; }
    void setCatalog(quint64 catalog) { m_catalog = catalog; }
    void setHandle(quint64 handle) { m_handle = handle; }

    // Both halves set: the reference can name an entry.
    constexpr bool isComplete() const { return m_catalog != 0 && m_handle != 0; }

    friend constexpr bool operator==(const HID& a, const HID& b)
    {
        return a.m_catalog == b.m_catalog && a.m_handle == b.m_handle;
    }
    friend constexpr bool operator!=(const HID& a, const HID& b) { return !(a == b); }
    friend constexpr bool operator<(const HID& a, const HID& b)
    {
        return a.m_catalog != b.m_catalog ? a.m_catalog < b.m_catalog : a.m_handle < b.m_handle;
    }

private:
    quint64 m_catalog = 0;
    quint64 m_handle = 0;
};

inline uint qHash(const HID& hid, uint seed = 0)
{
    return uint(hid.handle() & 0xffffffffu) ^ seed;
}

// Five items, separated by the stream's blanks: HID( 4 : 1000 )
inline QDebug operator<<(QDebug debug, const HID& hid)
{
    QDebugStateSaver saver(debug);
    debug.space() << "HID(" << hid.catalog() << ":" << hid.handle() << ")";
    return debug;
}

Q_DECLARE_TYPEINFO(HID, Q_MOVABLE_TYPE);
