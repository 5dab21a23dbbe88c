// Two mounted catalogs with folders made the way the program makes them
// (the second holds "Trip" with "Day 1" inside), for the catalog chooser
// and the pages that open it. The catalogs are unmounted again afterwards,
// so later tests see none.
#pragma once

#include "../UiTestSupport.h"
#include "../UserFolderFixture.h"

#include "common/TestSupport.h"

#include "catalog/engine/DbManager.h"
#include "catalog/engine/DbSpec.h"
#include "catalog/tables/AssetDB.h"
#include "commands/catalog/FolderCommands.h"

#include <memory>

namespace uitest {

class CatalogTreeFixture : public UserFolderFixture
{
protected:
    void SetUp() override
    {
        UserFolderFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_font = std::make_unique<testsupport::ApplicationFont>(testsupport::fixtureFont(10));
        // The tree lists every mounted catalog: only these two, whatever an
        // earlier test of the process left mounted.
        for (DbIndex left : DbManager::instance()->mountedIndices())
            DbManager::instance()->unmount(left);
        for (DbIndex catalog : {DbIndex(m_catalog), m_second}) {
            AssetDB::checkSetup(catalog);
            DbManager::instance()->mount(catalog);
            m_mounted.append(catalog);
        }
        m_alpha = newFolder(DbID(m_catalog, 1), QStringLiteral("Alpha"));
        m_trip = newFolder(DbID(m_second, 1), QStringLiteral("Trip"));
        m_beach = newFolder(DbID(m_second, 1), QStringLiteral("Beach"));
        m_day = newFolder(m_trip, QStringLiteral("Day 1"));
        ASSERT_TRUE(m_alpha.isComplete() && m_trip.isComplete() && m_beach.isComplete() && m_day.isComplete());
    }
    void TearDown() override
    {
        for (DbIndex catalog : m_mounted)
            DbManager::instance()->unmount(catalog);
        m_font.reset();
        UserFolderFixture::TearDown();
    }
    static DbID newFolder(const DbID& parent, const QString& name)
    {
        try {
            return DBNewFolderCommand(parent, BString(name)).folderId();
        } catch (int) {
            ADD_FAILURE() << "no folder " << name.toStdString();
            return DbID();
        }
    }
    static QString catalogName(DbIndex catalog) { return DbManager::instance()->spec(catalog).name.toQString(); }

    FakeRunner m_runner;
    std::unique_ptr<testsupport::ApplicationFont> m_font;
    QList<DbIndex> m_mounted;
    DbID m_alpha;
    DbID m_trip;
    DbID m_beach;
    DbID m_day;
};

} // namespace uitest
