// Catalogs for the browser's filter tests and benchmarks, made the way the
// program makes them: a registered, mounted catalog with its tables, a root
// container, a folder entered in it, versions (loose and in stacks) with
// names, dates, ratings, labels and flags, and EXIF Browse rows for ISO and
// focal length. Everything goes through the catalog's own tables.
#pragma once

#include "catalog/engine/DbSpec.h"
#include "core/base/DbID.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

struct sqlite3;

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

// What the browser is asked to show: two sort keys by their place in the
// sort field list, their directions, the filter and the selected entries.
struct ReferenceQuestion
{
    int sort1 = 0;
    int sort2 = 1;
    bool descending1 = false;
    bool descending2 = false;
    quint32 flagWord = 0;
    bool matchAny = false;
    bool showSelected = true;
    QSet<quint64> selected; // entry hids
};

// The order and count the browser must show for one catalog's folder,
// computed straight from the catalog's files with the plain SQLite library
// on a private in-memory database: the folder's entries and its stacks'
// members that pass the filter, by the keys (text without regard to case,
// numbers as numbers, no EXIF value first), each stack's members together
// at the place of its first passing member (by custom order, then entry),
// or of the stack's own entry where the key is the custom order; ties by
// holder, custom order and entry.
class ReferenceOrder
{
public:
    explicit ReferenceOrder(const BrowserCatalog& catalog);
    ~ReferenceOrder();
    ReferenceOrder(const ReferenceOrder&) = delete;
    ReferenceOrder& operator=(const ReferenceOrder&) = delete;

    bool ok() const { return m_db != nullptr; }
    // The entry hids shown, in order; empty with an error logged when a
    // statement fails.
    QList<quint64> order(const ReferenceQuestion& question);
    // How many entries pass.
    int count(const ReferenceQuestion& question);
    // The condition a question's filter sets, over the columns rating,
    // label, tag and selected.
    static QString condition(const ReferenceQuestion& question);

private:
    bool fill(const ReferenceQuestion& question);
    bool run(const QString& sql);

    sqlite3* m_db = nullptr;
    quint64 m_folder = 0;
};

} // namespace browsertest
