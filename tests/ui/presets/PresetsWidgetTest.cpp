// The presets panel over a presets folder in a temporary user folder and
// live versions of a real catalog: a click applies a preset (again after
// the hot version changed), My Favorites applies once and selects, Manage
// mode selects without applying, views a preset and deletes to the trash
// with undo, and Save Preset writes only the checked options. Both modes
// are grabbed.
#include "../UiTestSupport.h"
#include "../UserFolderFixture.h"

#include "SettingsTestSupport.h"
#include "common/TestSupport.h"

#include "commands/bulk/BulkSettingsChangedCmd.h"
#include "commands/clipboard/CSettingsTreeController.h"
#include "commands/selection/Commander.h"
#include "core/base/XQString.h"
#include "library/base/CPresetsItem.h"
#include "library/versions/DefaultSettingsFiles.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "ui/presets/CPresetsController.h"
#include "ui/presets/CPresetsDataModel.h"
#include "ui/presets/CPresetsWidget.h"
#include "ui/presets/CSettingsTreeDialog.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTreeView>

#include <memory>

namespace {

class PresetsWidgetTest : public uitest::UserFolderFixture
{
protected:
    void SetUp() override
    {
        UserFolderFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_font = std::make_unique<testsupport::ApplicationFont>(testsupport::fixtureFont(10));
        m_presets = m_config.filePath(QStringLiteral("user/Presets"));
        writePreset(QStringLiteral("Bright.xmp"), 1.5);
        writePreset(QStringLiteral("Looks/Dark.xmp"), -1.0);
        m_version = liveVersion(QStringLiteral("photo.jpg"));
        select({m_version->id()});
        Commander::instance()->setHotness(m_version);
    }
    void TearDown() override
    {
        m_font.reset();
        UserFolderFixture::TearDown();
    }
    void writePreset(const QString& relative, double exposure)
    {
        Settings settings(true);
        settingstest::optionsOf(settings.layerByID(0)).setDouble(QStringLiteral("exposureval"), 0, exposure);
        XQString text;
        ASSERT_TRUE(settings.writeToString(text));
        const QString path = m_presets + QLatin1Char('/') + relative;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
    void select(const QList<DbID>& versions)
    {
        m_selection.beginChange();
        quint64 handle = 1;
        for (const DbID& id : versions) {
            SelectionRecord record(HID(id.catalog(), handle++), DbID(id.catalog(), 1), id);
            record.flags = SelectionRecord::Visible;
            m_selection.addItem(record);
        }
        m_selection.endChange();
    }
    QModelIndex indexOf(CPresetsWidget& panel, const QString& path)
    {
        CPresetsController* controller = panel.controller();
        CPresetsItem* item = controller->findItem(controller->getPresetsRoot(), path);
        EXPECT_NE(item, nullptr) << path.toStdString();
        return panel.dataModel()->createModelIndex(item);
    }
    void click(CPresetsWidget& panel, const QString& path)
    {
        panel.treeView()->selectionModel()->select(indexOf(panel, path),
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    double exposure() const { return optionOf(m_version->id(), QStringLiteral("exposureval")).toDouble(); }

    QString m_presets;
    Version m_version;
    uitest::FakeRunner m_runner;
    std::unique_ptr<testsupport::ApplicationFont> m_font;
};

TEST_F(PresetsWidgetTest, ClickAppliesAndAppliesAgainAfterTheHotVersionChanged)
{
    CPresetsWidget panel;
    panel.resize(260, 300);
    EXPECT_TRUE(panel.addPresetButton()->isEnabled());
    const int steps = Commander::instance()->count();
    click(panel, QStringLiteral("Presets/Bright"));
    EXPECT_DOUBLE_EQ(exposure(), 1.5);
    EXPECT_EQ(Commander::instance()->undoText(), "Apply Preset: Bright");
    click(panel, QStringLiteral("Presets/Looks/Dark"));
    EXPECT_DOUBLE_EQ(exposure(), -1.0);

    // Another hot version clears the selection: the same preset applies again.
    Commander::instance()->setHotness(VersionPtr());
    Commander::instance()->setHotness(m_version);
    EXPECT_TRUE(panel.treeView()->selectionModel()->selectedRows().isEmpty());
    Commander::instance()->undo();
    EXPECT_DOUBLE_EQ(exposure(), 1.5);
    click(panel, QStringLiteral("Presets/Looks/Dark"));
    EXPECT_DOUBLE_EQ(exposure(), -1.0);
    EXPECT_EQ(Commander::instance()->count(), steps + 2);
    uitest::saveScreenshot(panel, QStringLiteral("presets-panel-browse"));
}

TEST_F(PresetsWidgetTest, MyFavoritesAppliesOnceAndSelects)
{
    CPresetsWidget panel;
    CPresetsController* controller = panel.controller();
    controller->setItemShowsInMenu(controller->findItem(controller->getPresetsRoot(), QStringLiteral("Presets/Bright")),
                                   true);
    QComboBox* favourites = panel.favourites();
    ASSERT_GE(favourites->count(), 2);
    EXPECT_EQ(favourites->itemText(0), "My Favorites");
    const int bright = favourites->findText(QStringLiteral("Bright"));
    ASSERT_GT(bright, 0);
    const int steps = Commander::instance()->count();
    favourites->setCurrentIndex(bright);
    EXPECT_DOUBLE_EQ(exposure(), 1.5);
    EXPECT_EQ(Commander::instance()->count(), steps + 1) << "applied once, not again by the tree's selection";
    const QModelIndexList rows = panel.treeView()->selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(static_cast<CPresetsItem*>(rows.first().internalPointer())->name(), "Bright");
    // Choosing "My Favorites" does nothing.
    favourites->setCurrentIndex(0);
    EXPECT_EQ(Commander::instance()->count(), steps + 1);
}

TEST_F(PresetsWidgetTest, ManageModeSelectsViewsAndDeletesWithUndo)
{
    CPresetsWidget panel;
    panel.resize(260, 300);
    panel.manageButton()->click();
    EXPECT_TRUE(panel.inManageMode());
    EXPECT_EQ(panel.manageButton()->text(), "Done");
    EXPECT_FALSE(panel.deleteButton()->isHidden());
    const int steps = Commander::instance()->count();
    click(panel, QStringLiteral("Presets/Looks"));
    EXPECT_FALSE(panel.viewButton()->isEnabled()) << "folders are not viewed";
    panel.viewSelected();
    EXPECT_EQ(m_runner.execs, 0);
    click(panel, QStringLiteral("Presets/Bright"));
    EXPECT_EQ(Commander::instance()->count(), steps) << "a click in Manage mode only selects";
    EXPECT_TRUE(panel.viewButton()->isEnabled());
    QString title;
    bool readOnly = false;
    m_runner.onExec = [&](QDialog& shown) {
        auto& dialog = static_cast<CSettingsTreeDialog&>(shown);
        title = dialog.windowTitle();
        readOnly = dialog.controller()->readOnly();
        EXPECT_EQ(dialog.filename(), "Bright");
        dialog.accept();
    };
    panel.viewButton()->click();
    EXPECT_EQ(title, "View Preset");
    EXPECT_TRUE(readOnly);
    uitest::saveScreenshot(panel, QStringLiteral("presets-panel-manage"));

    panel.deleteButton()->click();
    EXPECT_FALSE(QFileInfo::exists(m_presets + QStringLiteral("/Bright.xmp")));
    EXPECT_TRUE(QFileInfo::exists(m_config.filePath(QStringLiteral("data/Trash/files/Bright.xmp"))));
    Commander::instance()->undo();
    EXPECT_TRUE(QFileInfo::exists(m_presets + QStringLiteral("/Bright.xmp")));

    panel.manageButton()->click();
    EXPECT_FALSE(panel.inManageMode());
    EXPECT_TRUE(panel.deleteButton()->isHidden());
}

TEST_F(PresetsWidgetTest, SavePresetWritesOnlyTheCheckedOptions)
{
    {
        QList<DbID> one{m_version->id()};
        std::unique_ptr<Settings> change = commandstest::baseChange(
            {{QStringLiteral("exposureval"), 0.75}, {QStringLiteral("fillamount"), 0.5}});
        ASSERT_TRUE(Commander::instance()->push(new BulkSettingsChangedCmd(one, change.get(), QStringLiteral("Edit"), QString())));
    }
    CPresetsWidget panel;
    m_runner.onExec = [](QDialog& shown) {
        auto& dialog = static_cast<CSettingsTreeDialog&>(shown);
        EXPECT_EQ(dialog.windowTitle(), "Save Preset");
        EXPECT_TRUE(dialog.filename().startsWith(QLatin1String("Untitled ")));
        dialog.filename(QStringLiteral("Mine"));
        uitest::saveScreenshot(dialog, QStringLiteral("presets-save-preset"));
        dialog.okButton()->click();
    };
    panel.addPresetButton()->click();
    ASSERT_EQ(m_runner.execs, 1);
    Settings saved(false);
    ASSERT_EQ(loadSettingsFile(&saved, m_presets + QStringLiteral("/Mine.xmp")), 0);
    const OptionList* options = saved.layerByID(0)->options;
    EXPECT_DOUBLE_EQ(options->getDouble(QStringLiteral("exposureval")), 0.75);
    EXPECT_DOUBLE_EQ(options->getDouble(QStringLiteral("fillamount")), 0.5);
    EXPECT_NE(panel.controller()->findItem(panel.controller()->getPresetsRoot(), QStringLiteral("Presets/Mine")), nullptr);

    // Without a selected version the button does nothing.
    m_selection.beginChange();
    m_selection.setList({});
    m_selection.endChange();
    Commander::instance()->setHotness(VersionPtr());
    EXPECT_FALSE(panel.addPresetButton()->isEnabled());
    panel.addPresetDialog();
    EXPECT_EQ(m_runner.execs, 1);
}

} // namespace
