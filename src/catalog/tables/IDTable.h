// Hands out the row ids of a catalog: masters (with their master files),
// versions, settings, containers, path nodes and metadata nodes all take
// their ids from the table `ID`, so an id is unique across them within one
// catalog, and each id records its type code.
#pragma once

#include "catalog/tables/AssetDB.h"

#include <QHash>

#include <mutex>

class IDTable : public AssetDB
{
public:
    enum IDType : int {
        InvalidType = 0,
        MasterType = 1,
        VersionType = 2,
        SettingsType = 3,
        ContainerType = 4,
        PathType = 7,
        MetaDataType = 8,
    };

    IDTable();

    // The table, its reserved row 1023 (so ids the database assigns start at
    // 1024) and its index.
    bool initialize(unsigned long long dbIndex);
    // A new id of `type`: `id` itself when non-zero (failing when taken),
    // else one the database chooses. (0, 0) on failure.
    DbID addID(IDType type, unsigned long long dbIndex, unsigned long long id);
    // The live row's type code, or InvalidType. Answers are kept until the
    // ID change mark moves: every asset look-up by id asks first.
    IDType getIDType(DbID id);

    bool upgrade(unsigned int version, unsigned long long dbIndex, BSqlQuery& query) override;

private:
    // The types read at m_typesMark, by catalog and row.
    std::mutex m_typesLock;
    quint64 m_typesMark = 0;
    QHash<quint64, QHash<quint64, IDType>> m_types;
    int m_typesCount = 0;
};
