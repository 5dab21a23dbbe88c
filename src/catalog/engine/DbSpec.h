// The position of an open catalog in the catalog registry (from 1, in order
// of opening, never reused within a run; 0 is the root database), and the
// descriptor the registry keeps for it.
#pragma once

#include "core/base/BString.h"

#include <QUuid>
#include <QtGlobal>

using DbIndex = quint64;

class DbSpec
{
public:
    DbSpec() = default;
    DbSpec(DbIndex index, quint64 id, const BString& localName, const BString& name, const QUuid& guid,
           const BString& url)
        : index(index), id(id), localName(localName), name(name), guid(guid), url(url)
    {
    }

    // What every look-up that finds nothing returns.
    static const DbSpec Invalid;

    friend bool operator==(const DbSpec& a, const DbSpec& b)
    {
        return a.index == b.index && a.id == b.id && a.localName.toQString() == b.localName.toQString()
            && a.name.toQString() == b.name.toQString() && a.guid == b.guid && a.url.toQString() == b.url.toQString();
    }
    friend bool operator!=(const DbSpec& a, const DbSpec& b) { return !(a == b); }

    DbIndex index = ~DbIndex(0);
    quint64 id = 0; // the catalog's row in the root database's DB table
    BString localName;
    BString name;
    QUuid guid;
    BString url; // the catalog folder
};
