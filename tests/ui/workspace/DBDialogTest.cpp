// The catalog chooser over two real catalogs: the mounted catalogs and
// their folders, opening at a folder, the chosen container and its location
// text, and OK only once something is chosen.
#include "CatalogTreeFixture.h"
#include "../UiTestSupport.h"

#include "library/output/BatchQueuePrompts.h"
#include "ui/frame/DBDialog.h"
#include "ui/frame/QueueWidget.h"

#include <QDialogButtonBox>
#include <QPushButton>

namespace {

using DBDialogTest = uitest::CatalogTreeFixture;

TEST_F(DBDialogTest, TheTreeListsCatalogsAndOpensAtAFolder)
{
    DBView view;
    ASSERT_EQ(view.topLevelItemCount(), 2);
    QTreeWidgetItem* second = view.topLevelItem(1);
    EXPECT_EQ(second->text(0), catalogName(m_second));
    EXPECT_EQ(view.selectedID(), DbID());
    EXPECT_EQ(view.locationText(), QString());

    // Folders are read when their catalog opens, in name order.
    second->setExpanded(true);
    ASSERT_EQ(second->childCount(), 2);
    EXPECT_EQ(second->child(0)->text(0), QStringLiteral("Beach"));
    EXPECT_EQ(second->child(1)->text(0), QStringLiteral("Trip"));

    view.openToID(m_day, 1);
    EXPECT_EQ(view.selectedID(), m_day);
    EXPECT_EQ(view.locationText(), QLatin1Char('/') + catalogName(m_second) + QStringLiteral("/Trip/Day 1"));
    EXPECT_TRUE(second->child(1)->isExpanded());

    // A catalog's top is a place too; a container the tree cannot reach,
    // or opening without selecting, leaves the choice as it was.
    view.openToID(DbID(m_catalog, 1), 1);
    EXPECT_EQ(view.selectedID(), DbID(m_catalog, 1));
    EXPECT_EQ(view.locationText(), QLatin1Char('/') + catalogName(m_catalog));
    view.openToID(DbID(m_second, 999999), 1);
    view.openToID(m_alpha, 0);
    EXPECT_EQ(view.selectedID(), DbID(m_catalog, 1));
    EXPECT_TRUE(view.topLevelItem(0)->isExpanded());
}

TEST_F(DBDialogTest, OkWaitsForAChoice)
{
    DBDialog dialog(nullptr);
    QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    EXPECT_FALSE(ok->isEnabled());
    dialog.view()->openToID(m_trip, 1);
    EXPECT_TRUE(ok->isEnabled());
    dialog.view()->clearSelection();
    EXPECT_FALSE(ok->isEnabled());
    dialog.view()->openToID(m_day, 1);
    dialog.show();
    QCoreApplication::processEvents();
    uitest::saveScreenshot(dialog, QStringLiteral("catalog-chooser"));
}

// The batch queues' question for an importing copy's catalog folder, as the
// program installs it: the chooser opens at the stored folder, a cancel
// answers nothing, and a chosen folder comes back with its location text.
TEST_F(DBDialogTest, AnImportingCopyAsksForItsFolderThroughTheChooser)
{
    QueueWidget::installHooks();
    const auto choose = BatchQueuePrompts::current().chooseLibrary;
    uitest::removeQueueWidgetHooks();
    ASSERT_TRUE(choose);
    DbID chosen;
    QString location;
    DbID openedAt;
    m_runner.onExec = [&openedAt](QDialog& shown) {
        auto* picker = qobject_cast<DBDialog*>(&shown);
        ASSERT_TRUE(picker);
        openedAt = picker->view()->selectedID();
    };
    EXPECT_FALSE(choose(m_trip, chosen, location));
    EXPECT_EQ(openedAt, m_trip);
    m_runner.onExec = [this](QDialog& shown) {
        auto* picker = qobject_cast<DBDialog*>(&shown);
        ASSERT_TRUE(picker);
        picker->view()->openToID(m_day, 1);
        picker->accept();
    };
    EXPECT_TRUE(choose(DbID(), chosen, location));
    EXPECT_EQ(chosen, m_day);
    EXPECT_EQ(location, QLatin1Char('/') + catalogName(m_second) + QStringLiteral("/Trip/Day 1"));
}

} // namespace
