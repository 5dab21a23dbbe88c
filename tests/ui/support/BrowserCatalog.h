// Catalogs for the browser's filter tests and benchmarks, made the way the
// program makes them: a registered, mounted catalog with its tables, a root
// container, a folder entered in it, versions (loose and in stacks) with
// names, dates, ratings, labels and flags, and EXIF Browse rows for ISO and
// focal length. Everything goes through the catalog's own tables.
#pragma once

#include "catalog/DbSpec.h"
#include "core/base/DbID.h"

#include <QList>
#include <QString>
#include <QVariant>

namespace browsertest {

struct VersionFields
{
    QString name;
    QString sortdate;
    int rating = 0;
    int label = 0;
    int tag = 0;
    quint32 userOrder = 0;
    QVariant iso;   // invalid: no Browse row for ISO
    QVariant focal; // invalid: no Browse row for the focal length
};

struct GeneratedEntry
{
    HID entry;
    DbID version;
    DbID holder; // the folder, or the stack of a member

    friend bool operator==(const GeneratedEntry& a, const GeneratedEntry& b) { return a.entry == b.entry; }
};

class BrowserCatalog
{
public:
    // Registers, creates and mounts a catalog in `folder` (made if missing),
    // with a root container and one folder in it. False on any failure.
    bool create(const QString& folder);

    // The metadata node of an EXIF field ("ISO", "Focal Length"), made on
    // first use.
    DbID exifNode(const QString& field);
    // A version entered in `holder` (the folder when null).
    GeneratedEntry addVersion(const VersionFields& fields, DbID holder = DbID());
    // Many versions in one transaction (the benchmark's 100,000).
    QList<GeneratedEntry> addVersions(const QList<VersionFields>& fields, DbID holder = DbID());
    // A stack entered in the folder with the given user order.
    DbID addStack(bool open, quint32 userOrder, HID* entry = nullptr);

    DbIndex index = 0;
    QString folderPath;
    DbID root;
    DbID folder;

private:
    bool addBrowseRow(const QString& field, const DbID& version, const QVariant& value);
};

// Deterministic varied fields for version i of a generated set.
VersionFields variedFields(int i, quint32 seed);

} // namespace browsertest
