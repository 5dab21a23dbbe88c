// Each master's EXIF data as one XMP text (the field list's encoding) in
// `Exif`, so the file need not be parsed again. Ids are the table's own and
// never handed out twice (AUTOINCREMENT), even after a row is deleted.
#pragma once

#include "catalog/tables/AssetDB.h"
#include "core/base/XQString.h"

class ExifTable : public AssetDB
{
public:
    ExifTable();

    bool initialize(unsigned long long dbIndex);
    // Whether a live row exists (tested without reading its text).
    bool isExifValid(DbID ref);
    // The live row's text; empty when there is none.
    XQString getExif(DbID ref);
    // The same in one statement that also tells whether a live row exists
    // (a check first would read the row twice).
    bool getExif(DbID ref, XQString& text);
    // A new row holding `text`: (dbIndex, its id); (0, 0) for an empty
    // text, (dbIndex, 0) when the insert fails.
    DbID addExif(XQString text, unsigned long long dbIndex);
    // Deletes a live row for good.
    bool removeExif(DbID ref);

    bool upgrade(unsigned int version, unsigned long long dbIndex, BSqlQuery& query) override;
};
