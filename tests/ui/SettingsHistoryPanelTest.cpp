// The settings history panel over a live version of a real catalog: its
// entries and selection, reverts pushed by picking a row (and none by the
// panel's own rebuilds), the notices it follows, and no hot version.
#include "BulkFixture.h"
#include "UiTestSupport.h"

#include "commands/Commander.h"
#include "commands/SettingsChangedCmd.h"
#include "library/SettingsAsset.h"
#include "tasks/AutoUser.h"
#include "options/OptionList.h"
#include "ui/CHistoryItem.h"
#include "ui/CHudWidget.h"
#include "ui/CSettingsHistoryController.h"
#include "ui/CSettingsHistoryModel.h"
#include "ui/CSettingsHistoryWidget.h"
#include "ui/ZandrelStyle.h"

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QListView>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

using namespace commandstest;

namespace {

class SettingsHistoryPanelTest : public BulkFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_config.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.path());
        QStandardPaths::setTestModeEnabled(true);
        BulkFixture::SetUp();
        globals->adopt(globals->style, ZandrelStyle::Style::makePlatformStyle());
        Commander::instance()->clear();
    }
    void TearDown() override
    {
        Commander::instance()->setHotness(VersionPtr());
        Commander::instance()->clear();
        BulkFixture::TearDown();
        QStandardPaths::setTestModeEnabled(false);
    }
    // Three closed steps: exposure 1, 2, 3.
    Version threeSteps(const QString& name)
    {
        const Version version = liveVersion(name);
        for (double exposure : {1.0, 2.0, 3.0}) {
            QList<DbID> ids{version->id()};
            EXPECT_TRUE(Commander::instance()->push(new SettingsChangedCmd(
                ids, baseChange({{QStringLiteral("exposureval"), exposure}}).release(),
                QStringLiteral("Exposure %1").arg(exposure), QStringList{QStringLiteral("exposureval")})));
            version->settingsAsset()->closeCurrentHistory();
        }
        QCoreApplication::sendPostedEvents();
        return version;
    }
    static QStringList entries(CSettingsHistoryWidget& panel)
    {
        QStringList texts;
        const CSettingsHistoryModel* model = panel.model();
        for (int row = 0; row < model->rowCount(); ++row)
            texts.append(model->index(row, 0).data().toString());
        return texts;
    }
    static int selectedRow(CSettingsHistoryWidget& panel)
    {
        const QModelIndexList rows = panel.listView()->selectionModel()->selectedIndexes();
        return rows.size() == 1 ? rows.first().row() : -1;
    }
    static void pick(CSettingsHistoryWidget& panel, int row)
    {
        panel.listView()->selectionModel()->select(panel.model()->index(row, 0),
                                                   QItemSelectionModel::ClearAndSelect);
        QCoreApplication::sendPostedEvents();
    }
    static double exposureOf(const Version& version)
    {
        return version->settingsAsset()->settings.layerByID(0)->options->getDouble(QStringLiteral("exposureval"));
    }
    // The panel in the History HUD, as the main window shows it.
    static void shoot(CSettingsHistoryWidget* panel, const QString& name)
    {
        CHudWidget hud(QStringLiteral("History"), QStringLiteral("historyTool"), nullptr, HudFreeSize);
        hud.setWidget(panel);
        hud.resize(260, 220);
        hud.show();
        QCoreApplication::processEvents();
        uitest::saveScreenshot(hud, name);
        panel->setParent(nullptr);
    }

    QTemporaryDir m_config;
};

TEST_F(SettingsHistoryPanelTest, ListsTheStepsAndRevertsToThePickedRow)
{
    const Version version = threeSteps(QStringLiteral("three.jpg"));
    Commander::instance()->setHotness(version);
    auto panel = std::make_unique<CSettingsHistoryWidget>();
    const QStringList all{QStringLiteral("Initial Settings"), QStringLiteral("Exposure 1"),
                          QStringLiteral("Exposure 2"), QStringLiteral("Exposure 3")};
    EXPECT_EQ(entries(*panel), all);
    EXPECT_EQ(selectedRow(*panel), 3);
    const int pushed = Commander::instance()->count();
    EXPECT_EQ(pushed, 3) << "building the list pushed nothing";
    shoot(panel.get(), QStringLiteral("history-panel-four-entries"));

    // Re-picking the selected row starts nothing.
    pick(*panel, 3);
    EXPECT_EQ(Commander::instance()->count(), pushed);

    pick(*panel, 0);
    EXPECT_EQ(Commander::instance()->count(), pushed + 1);
    EXPECT_EQ(Commander::instance()->undoText(), QStringLiteral("Revert History"));
    EXPECT_EQ(exposureOf(version), 0.0);
    EXPECT_EQ(entries(*panel), all) << "the redo tail stays listed";
    EXPECT_EQ(selectedRow(*panel), 0);
    EXPECT_EQ(panel->controller()->currentRow(), version->settingsAsset()->stepIndex + 1);
    shoot(panel.get(), QStringLiteral("history-panel-after-revert"));

    Commander::instance()->undo();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(exposureOf(version), 3.0);
    EXPECT_EQ(selectedRow(*panel), 3);
    EXPECT_EQ(Commander::instance()->count(), pushed + 1) << "the rebuild after undo pushed nothing";
}

TEST_F(SettingsHistoryPanelTest, OnlyTheNoticeAfterAChangeRebuilds)
{
    const Version version = threeSteps(QStringLiteral("notice.jpg"));
    Commander::instance()->setHotness(version);
    CSettingsHistoryWidget panel;
    CHistoryItem* before = panel.controller()->getRootItem();
    // Delivered as the settings asset delivers them, without the other
    // notices a live version may get meanwhile.
    Settings change(true);
    panel.controller()->settingsChanged(version->settingsAsset(), version, &change, true);
    EXPECT_EQ(panel.controller()->getRootItem(), before);
    panel.controller()->settingsChanged(version->settingsAsset(), version, &change, false);
    EXPECT_NE(panel.controller()->getRootItem(), before);
    EXPECT_EQ(selectedRow(panel), 3);
}

// Random edits, picks in the panel, undo, redo and index jumps: the panel
// always lists every step and selects the asset's current one, and each
// stack index keeps the settings it had when first reached.
TEST_F(SettingsHistoryPanelTest, RandomWalkKeepsTheSelectionOnTheCurrentStep)
{
    const Version version = liveVersion(QStringLiteral("walk.jpg"));
    Commander::instance()->setHotness(version);
    CSettingsHistoryWidget panel;
    Commander* hub = Commander::instance();
    QRandomGenerator random(1219);
    QMap<int, double> seen{{0, 0.0}};
    auto forgetTail = [&] {
        for (auto it = seen.begin(); it != seen.end();)
            it = it.key() > hub->index() ? seen.erase(it) : it + 1;
    };
    for (int round = 0; round < 30; ++round) {
        const int action = random.bounded(5);
        if (action == 0) {
            forgetTail();
            const double exposure = 0.1 * (1 + random.bounded(30));
            QList<DbID> ids{version->id()};
            ASSERT_TRUE(hub->push(new SettingsChangedCmd(ids, baseChange({{QStringLiteral("exposureval"), exposure}}).release(),
                                                         QStringLiteral("Exposure %1").arg(exposure), {})));
            version->settingsAsset()->closeCurrentHistory();
        } else if (action == 1) {
            const int row = random.bounded(panel.model()->rowCount());
            if (row != selectedRow(panel))
                forgetTail();
            pick(panel, row);
        } else if (action == 2) {
            hub->undo();
        } else if (action == 3) {
            hub->redo();
        } else {
            hub->setIndex(random.bounded(hub->count() + 1));
        }
        QCoreApplication::sendPostedEvents();
        SCOPED_TRACE(round);
        const AssetPtr<SettingsAsset> settings = version->settingsAsset();
        AutoUser user;
        ASSERT_EQ(settings->waitBlock(user), 0);
        EXPECT_EQ(panel.model()->rowCount(), settings->steps.size() + 1);
        EXPECT_EQ(selectedRow(panel), settings->stepIndex + 1);
        const double exposure = exposureOf(version);
        if (seen.contains(hub->index()))
            EXPECT_EQ(exposure, seen.value(hub->index())) << "index " << hub->index();
        else
            seen.insert(hub->index(), exposure);
    }
}

TEST_F(SettingsHistoryPanelTest, NoHotVersionShowsTheInitialEntryOnly)
{
    auto panel = std::make_unique<CSettingsHistoryWidget>();
    EXPECT_EQ(entries(*panel), QStringList{QStringLiteral("Initial Settings")});
    EXPECT_EQ(selectedRow(*panel), 0);
    EXPECT_EQ(panel->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("History"));
    EXPECT_FALSE(panel->model()->index(0, 0).data(Qt::ToolTipRole).isValid());
    panel->controller()->revertToHistory(0);
    EXPECT_EQ(Commander::instance()->count(), 0);
    shoot(panel.get(), QStringLiteral("history-panel-no-version"));
}

} // namespace
