// A catalog with the metadata root and its six branches, and helpers that
// add nodes and file versions under them.
#pragma once

#include "CatalogFixture.h"

#include "catalog/joined/BrowseTable.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/MetaDataTable.h"

#include <utility>

namespace catalogtest {

inline const QString kRoot = QStringLiteral("Root of All Meta");

class MetaTreeTest : public CatalogTest
{
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        ASSERT_TRUE(meta.getMetaRoot(root, m_index));
        QList<MetaChildItem> branches;
        for (auto [name, type] : {std::pair{"Keywords", "KW"}, {"Rating", "RATING"}, {"Color Label", "LABEL"},
                                  {"Tag", "TAG"}, {"EXIF", "EXIF"}, {"IPTC", "IPTC"}})
            branches.append(MetaChildItem(DbID(), BString(name), BString(type), 0));
        ASSERT_TRUE(meta.addChildren(root, branches, false));
    }

    // Adds a node below the node of `parentPath`.
    DbID node(const QString& path)
    {
        MetaTableItem item;
        item.path = BString(path);
        item.parent = meta.getIDForPath(BString(path.section(QLatin1Char(';'), 0, -2)), m_index);
        item.type = BString("KW");
        EXPECT_TRUE(meta.addItem(item, m_index)) << path.toStdString();
        return item.id;
    }


    BrowseTableItem file(DbID nodeId, quint64 version, const char* text)
    {
        MetaTableItem item;
        item.id = nodeId;
        BrowseTableItem entry;
        entry.childID = DbID(m_index, version);
        entry.value = BString(text);
        EXPECT_TRUE(browse.addChildItem(item, entry, m_index, false));
        return entry;
    }

    CatalogTables& tables = CatalogTables::instance();
    MetaDataTable& meta = CatalogTables::instance().metaDataTable();
    BrowseTable& browse = CatalogTables::instance().browseTable();
    MetaTableItem root;
};

} // namespace catalogtest
