// The option lists' side of the metadata browser: the browse path and kind
// of a metadata option, and the entries a version's metadata values add to
// the browse tables.
//
// A browse path is components joined by ";", starting with
// "Root of All Meta"; a value is the last component below its option's path.
// Only options flagged OptBrowsable have a path.
#pragma once

#include "core/base/BString.h"
#include "core/base/DbID.h"

#include <QString>

class BaseOptionList;

// One node of the metadata tree as its parent lists it: the node's catalog
// row (null until stored), its name, the number of versions filed under
// it, its kind tag and whether it is private. The settings model fills
// `name` with the node's whole path (it has no parent to list it under) and
// marks with `ancestor` the nodes that lie above a value's node rather than
// being an option's own node; the catalog stores neither distinction.
struct MetaChildItem
{
    MetaChildItem() = default;
    MetaChildItem(DbID id, BString name, BString type, int versionCount)
        : id(id), name(name), versionCount(versionCount), type(type)
    {
    }

    // Back to an empty child record.
    void clear() { *this = MetaChildItem(); }

    DbID id;
    BString name;
    int versionCount = 0;
    BString type;
    bool isPrivate = false;
    bool ancestor = false;
};

// Receives the value paths a version contributes. The browse tables collect
// them with the version's browse entries under every node of the path; the
// append operations below only decide path and kind.
class MetaPathInserter
{
public:
    virtual ~MetaPathInserter() = default;
    // Enters one value path of the given kind; false when that failed.
    virtual bool insert(const QString& path, const QString& kind) = 0;
};

// The level names under which metadata values are filed ("Date/Time" for
// the date, the EXIF field labels for EXIF fields), registered by the
// tables that define the fields. Safe from any thread.
namespace MetaBrowseLabels {
void registerLabel(int id, const QString& label);
// Empty when the id has none.
QString label(int id);
} // namespace MetaBrowseLabels

namespace OptionListMeta {

// The browse path of an option; empty for an unknown or non-browsable one.
QString getMetaName(const BaseOptionList& list, int id, int owner);
// "IPTC_CAT", "IPTC_SUPCAT" or "KW" for the category, supplemental
// category and keyword options; empty otherwise.
QString getMetaType(const BaseOptionList& list, int id, int owner);
// The option's own browse entry: its path and kind, no row, count 0; an
// empty entry for an unknown or non-browsable option.
MetaChildItem getMetaItem(const BaseOptionList& list, int id, int owner);

// Each reads the value with owner 0 and enters one value path, returning
// the insertion's result, or true when the list holds no value to enter.
// An empty prefix files the value under the option's own path (strings) or
// under "Root of All Meta;EXIF;" (dates); otherwise under prefix + label,
// the label defaulting to the registered label of the id.
bool appendMetaString(const BaseOptionList& list, int id, int owner, MetaPathInserter& inserter,
                      const BString& prefix, const BString& label);
bool appendMetaDate(const BaseOptionList& list, int id, int owner, MetaPathInserter& inserter,
                    const BString& prefix);
bool appendMetaInteger(const BaseOptionList& list, int id, int owner, MetaPathInserter& inserter,
                       const BString& prefix);
bool appendMetaRational(const BaseOptionList& list, int id, int owner,
                        MetaPathInserter& inserter, const BString& prefix);

} // namespace OptionListMeta
