#include "tasks/store/AssetCatalog.h"

#include <atomic>

namespace {

class NoCatalog : public AssetCatalog
{
public:
    int idType(const DbID&) override { return NoId; }
    bool masterFile(const DbID&, BString*, DbID*) override { return false; }
    bool containerPath(const DbID&, DbID*) override { return false; }
    bool pathRow(const DbID&, BString*, DbID*) override { return false; }
    bool findPathRow(const BString&, const DbID&, DbID*) override { return false; }
    bool addPathRow(const BString&, const DbID&, DbID*) override { return false; }
};

NoCatalog s_none;
std::atomic<AssetCatalog*> s_catalog{&s_none};

} // namespace

QHash<quint64, QPair<BString, DbID>> AssetCatalog::masterFiles(quint64 catalog, const QVector<quint64>& rows)
{
    QHash<quint64, QPair<BString, DbID>> files;
    for (quint64 row : rows) {
        const DbID id(catalog, row);
        BString fileName;
        DbID pathId;
        if (idType(id) == ImageMasterId && masterFile(id, &fileName, &pathId))
            files.insert(row, qMakePair(fileName, pathId));
    }
    return files;
}

bool AssetCatalog::liveMasterAt(const BString&, const DbID&, DbID*)
{
    return false;
}

AssetCatalog* AssetCatalog::instance()
{
    return s_catalog.load();
}

void AssetCatalog::install(AssetCatalog* catalog)
{
    s_catalog.store(catalog ? catalog : &s_none);
}
