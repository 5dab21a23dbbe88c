// The thumbnails of a catalog as JPEG bytes in `thumbDb.Thumb`: a master's
// embedded thumbnail or preview, or a version rendered by the program. The
// table keeps the bytes unchanged and never decodes them; ids are the
// table's own row ids, unique within the catalog's thumbnail file.
#pragma once

#include "catalog/tables/AssetDB.h"

#include <QByteArray>

class ThumbTable : public AssetDB
{
public:
    // The bytes of one thumbnail. As an argument it lends them; as the result
    // of getThumb it owns them (empty when there is none).
    struct ThumbTableData {
        QByteArray bytes;
        const char* data() const { return bytes.isEmpty() ? nullptr : bytes.constData(); }
        int size() const { return bytes.size(); }
    };

    ThumbTable();

    bool initialize(unsigned long long dbIndex);
    // Whether a live row exists (tested without reading its bytes).
    bool isThumbValid(DbID id);
    // The live row's bytes; empty when there is none.
    ThumbTableData getThumb(DbID id);
    // A new row with the bytes: (dbIndex, its id), or (0, 0).
    DbID addThumb(ThumbTableData& data, unsigned long long dbIndex);
    // Replaces the bytes of a live row.
    bool updateThumb(DbID id, ThumbTableData data);

    bool upgrade(unsigned int version, unsigned long long dbIndex, BSqlQuery& query) override;
};
