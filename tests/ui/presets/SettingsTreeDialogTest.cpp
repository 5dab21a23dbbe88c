// The settings selection views and the selective settings dialog on a real
// selection controller: the grid's layout and clicks, the layer boxes in
// normal and exclusive mode, the dialog's modes (Save Preset, Select
// Settings, Copy Set, View Preset), the name validator, and the hub's copy
// of chosen settings through the dialog. Each window is grabbed.
#include "../UiTestSupport.h"
#include "../UserFolderFixture.h"

#include "SettingsTestSupport.h"
#include "common/TestSupport.h"

#include "commands/bulk/BulkSettingsChangedCmd.h"
#include "commands/clipboard/CSettingsItem.h"
#include "commands/clipboard/CSettingsTreeController.h"
#include "commands/clipboard/CSettingsTreeModel.h"
#include "commands/selection/Commander.h"
#include "library/base/PresetsHome.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "ui/presets/CBaseSettingsWidget.h"
#include "ui/presets/CSettingsTreeDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>

#include <memory>

namespace {

class SettingsTreeDialogTest : public uitest::UserFolderFixture
{
protected:
    void SetUp() override
    {
        UserFolderFixture::SetUp();
        m_font = std::make_unique<testsupport::ApplicationFont>(testsupport::fixtureFont(10));
        m_owned = std::make_unique<Settings>(true);
        settings().layerByID(0)->options->setDouble(QStringLiteral("exposureval"), 0, 0.5);
        settings().layerByID(0)->options->setDouble(QStringLiteral("fillamount"), 0, 0.75);
        SettingsLayer* layer = settingstest::newLayer(1, 1);
        layer->name = BString("Sky");
        settings().addLayer(layer);
        SettingsLayer* heal = settingstest::newLayer(Settings::kHealCloneLayerId, 2);
        heal->name = BString("Heal");
        settings().addLayer(heal);
    }
    void TearDown() override
    {
        m_font.reset();
        UserFolderFixture::TearDown();
    }
    static QCheckBox* boxNamed(const QList<QCheckBox*>& boxes, const QString& text)
    {
        for (QCheckBox* box : boxes) {
            if (box->text() == text)
                return box;
        }
        return nullptr;
    }

    std::unique_ptr<Settings> m_owned;
    Settings& settings() { return *m_owned; }
    uitest::FakeRunner m_runner;
    std::unique_ptr<testsupport::ApplicationFont> m_font;
};

TEST_F(SettingsTreeDialogTest, GroupBoxesFillThreeColumnsAndFollowClicks)
{
    QWidget host;
    auto* grid = new QGridLayout(&host);
    QList<QCheckBox*> boxes;
    for (int i = 0; i < 7; ++i)
        boxes << new QCheckBox(&host);
    layOutInThreeColumns(grid, boxes);
    const int expected[7][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}};
    for (int i = 0; i < 7; ++i) {
        int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(grid->indexOf(boxes.at(i)), &row, &column, &rowSpan, &columnSpan);
        EXPECT_EQ(row, expected[i][0]) << i;
        EXPECT_EQ(column, expected[i][1]) << i;
    }

    CSettingsTreeController controller;
    controller.createSettingsMaps(&settings());
    CSettingsGridWidget view(nullptr, &controller);
    view.dataChanged(nullptr, nullptr);
    ASSERT_EQ(view.boxes().size(), controller.getRootItem()->children.size());
    QCheckBox* exposure = boxNamed(view.boxes(), QStringLiteral("Exposure"));
    ASSERT_NE(exposure, nullptr);
    EXPECT_EQ(exposure->checkState(), Qt::PartiallyChecked);
    exposure->click(); // partly checked goes on to checked
    EXPECT_EQ(exposure->checkState(), Qt::Checked);
    std::unique_ptr<Settings> all(controller.copyEnabledSettings());
    EXPECT_TRUE(all->layerByID(0)->options->contains(QStringLiteral("blackPoint"), 0));
    exposure->click();
    EXPECT_EQ(exposure->checkState(), Qt::Unchecked);
    std::unique_ptr<Settings> none(controller.copyEnabledSettings());
    EXPECT_FALSE(none->layerByID(0)->options->contains(QStringLiteral("exposureval"), 0));
    view.isReadOnly(true);
    EXPECT_FALSE(exposure->isEnabled());
}

TEST_F(SettingsTreeDialogTest, LayerBoxesInNormalAndExclusiveMode)
{
    CSettingsTreeController controller;
    controller.createSettingsMaps(&settings());
    controller.setupLayerPosCheckStateMap();
    CSettingsLayersWidget layers(nullptr, &controller);
    EXPECT_TRUE(layers.isHidden()) << "hidden until asked for";
    layers.showLayerSelection(true);
    layers.dataChanged(nullptr, nullptr);
    ASSERT_EQ(layers.boxes().size(), 2);
    EXPECT_EQ(layers.boxes().at(0)->text(), "Sky");
    layers.boxes().at(1)->click();
    EXPECT_EQ(controller.layerPosToCheckStateMap().value(1), Qt::Checked);
    Settings target(true);
    controller.copyEnabledLayers(&target);
    EXPECT_EQ(target.layers.keys(), (QList<int>{0, Settings::kHealCloneLayerId}));

    CSettingsTreeController choice;
    choice.setLayerChoice(true);
    choice.createSettingsMaps(&settings());
    choice.setupLayerPosCheckStateMap();
    CSettingsLayersWidget exclusive(nullptr, &choice);
    exclusive.setExclusive(true);
    exclusive.showLayerSelection(true);
    choice.copySetSelectedLayer(CopyLayerChoice::CurrentLayer);
    exclusive.dataChanged(nullptr, nullptr);
    ASSERT_EQ(exclusive.boxes().size(), 4);
    EXPECT_TRUE(exclusive.boxes().at(2)->isChecked());
    exclusive.boxes().at(0)->click();
    EXPECT_EQ(choice.copySetSelectedLayer(), CopyLayerChoice::HealCloneLayer);
    int checked = 0;
    for (Qt::CheckState state : choice.layerPosToCheckStateMap())
        checked += state == Qt::Checked;
    EXPECT_EQ(checked, 1);
}

TEST_F(SettingsTreeDialogTest, NameValidatorAndItsRepairs)
{
    const QString presets = PresetsHome::folder();
    ASSERT_TRUE(QDir().mkpath(presets));
    QFile taken(presets + QStringLiteral("/Untitled 1.xmp"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    CFilenameValidator validator(nullptr, QFileInfo(presets), QStringLiteral("xmp"));
    const struct
    {
        const char* text;
        QValidator::State state;
        const char* fixed;
    } cases[] = {
        {"", QValidator::Intermediate, ""},
        {".x", QValidator::Invalid, ".x"},
        {"a/b", QValidator::Invalid, "a_b"},
        {"untitled 1", QValidator::Intermediate, "untitled 1 2"},
        {"Untitled 1", QValidator::Intermediate, "Untitled 1 2"},
        {"Warm <3>", QValidator::Invalid, "Warm _3_"},
        {"Warm", QValidator::Acceptable, "Warm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QString text = QString::fromUtf8(c.text);
        int position = 0;
        EXPECT_EQ(validator.validate(text, position), c.state);
        validator.fixup(text);
        EXPECT_EQ(text, QString::fromUtf8(c.fixed));
    }

    // The first save form proposes a name not taken yet.
    CSettingsTreeDialog dialog(nullptr, true);
    EXPECT_TRUE(dialog.filename().startsWith(QLatin1String("Untitled ")));
    EXPECT_TRUE(dialog.okButton()->isEnabled());
    dialog.filename(QStringLiteral("Untitled 1"));
    EXPECT_EQ(dialog.filename(), "Untitled 1 2");
    dialog.nameField()->setText(QStringLiteral("untitled 1"));
    dialog.enableButtons();
    EXPECT_FALSE(dialog.okButton()->isEnabled()) << "a taken name keeps OK off";
    // Copy Set mode checks the form of the name only.
    dialog.copySetMode(&settings(), CopyLayerChoice::NoLayer);
    dialog.nameField()->setText(QStringLiteral("Warm <3>"));
    dialog.enableButtons();
    EXPECT_TRUE(dialog.okButton()->isEnabled());
    EXPECT_EQ(dialog.windowTitle(), "Copy Set");
    EXPECT_EQ(dialog.treeView()->model()->columnCount(), 1);
    EXPECT_EQ(dialog.copySetSelectedLayer(), CopyLayerChoice::NoLayer);
    dialog.show();
    QApplication::processEvents();
    dialog.resize(dialog.sizeHint().expandedTo(dialog.minimumSizeHint()));
    QApplication::processEvents();
    uitest::saveScreenshot(dialog, QStringLiteral("settings-dialog-copy-set"));
    dialog.hide();
}

TEST_F(SettingsTreeDialogTest, ViewPresetShowsOnlyAndChangesNothing)
{
    CSettingsTreeDialog dialog(nullptr, true);
    dialog.viewOnlyMode(&settings());
    EXPECT_EQ(dialog.windowTitle(), "View Preset");
    for (QPushButton* hidden : {dialog.allButton(), dialog.noneButton(), dialog.resetButton(), dialog.cancelButton()})
        EXPECT_TRUE(hidden->isHidden());
    EXPECT_TRUE(dialog.nameField()->isReadOnly());
    CSettingsTreeModel* model = dialog.treeView()->model();
    const QModelIndex group = model->index(0, 0);
    EXPECT_EQ(model->flags(group), Qt::ItemIsEnabled);
    EXPECT_FALSE(model->setData(group, int(Qt::Unchecked), Qt::CheckStateRole));
    for (QCheckBox* box : dialog.gridView()->boxes())
        EXPECT_FALSE(box->isEnabled());
    // Options not held show no value.
    CSettingsItem* root = dialog.controller()->getRootItem();
    for (CSettingsItem* g : root->children) {
        for (CSettingsItem* option : g->children) {
            if (option->info.name == QLatin1String("blackPoint")) {
                EXPECT_EQ(option->info.value.toString(), QString());
            }
            if (option->info.name == QLatin1String("exposureval")) {
                EXPECT_EQ(option->info.value.toString(), "0.5");
            }
        }
    }
    dialog.tabs()->setCurrentIndex(1);
    uitest::saveScreenshot(dialog, QStringLiteral("settings-dialog-view-preset"));
}

TEST_F(SettingsTreeDialogTest, CopyingChosenSettingsThroughTheDialog)
{
    const Version hot = liveVersion(QStringLiteral("hot.jpg"));
    {
        QList<DbID> one{hot->id()};
        std::unique_ptr<Settings> change = commandstest::baseChange(
            {{QStringLiteral("exposureval"), 0.75}, {QStringLiteral("fillamount"), 0.5}, {QStringLiteral("newsharpen"), 40}});
        ASSERT_TRUE(Commander::instance()->push(new BulkSettingsChangedCmd(one, change.get(), QStringLiteral("Edit"), QString())));
    }
    Commander::Hooks hooks;
    hooks.chooseSettingsToCopy = &chooseSettingsToCopy;
    Commander::installHooks(hooks);
    Commander::instance()->setHotness(hot);
    QApplication::clipboard()->setText(QStringLiteral("before"));

    // Cancelled: the clipboard stays.
    m_runner.onExec = [](QDialog& dialog) { dialog.reject(); };
    Commander::instance()->copySelectiveSettings();
    EXPECT_EQ(QApplication::clipboard()->text(), "before");

    m_runner.onExec = [this](QDialog& shown) {
        auto& dialog = static_cast<CSettingsTreeDialog&>(shown);
        EXPECT_EQ(dialog.windowTitle(), "Select Settings");
        EXPECT_FALSE(dialog.layerView()->isHidden());
        QCheckBox* exposure = boxNamed(dialog.gridView()->boxes(), QStringLiteral("Exposure"));
        ASSERT_NE(exposure, nullptr);
        EXPECT_NE(exposure->checkState(), Qt::Unchecked) << "the edited exposure starts checked";
        uitest::saveScreenshot(dialog, QStringLiteral("settings-dialog-select-settings"));
        while (exposure->checkState() != Qt::Unchecked)
            exposure->click();
        dialog.okButton()->click();
    };
    Commander::instance()->copySelectiveSettings();
    Commander::installHooks({});
    std::unique_ptr<Settings> copied(Commander::instance()->copySettingsFromClipboard());
    ASSERT_NE(copied, nullptr);
    const OptionList* options = copied->layerByID(0)->options;
    EXPECT_FALSE(options->contains(QStringLiteral("exposureval"), 0));
    EXPECT_FALSE(options->contains(QStringLiteral("fillamount"), 0));
    EXPECT_EQ(options->getInt(QStringLiteral("newsharpen")), 40);
}

TEST_F(SettingsTreeDialogTest, SavePresetFormOnBothTabs)
{
    CSettingsTreeDialog dialog(nullptr, true);
    dialog.setSpecificSettings(&settings());
    EXPECT_EQ(dialog.windowTitle(), "Save Preset");
    EXPECT_TRUE(dialog.layerView()->isHidden());
    uitest::saveScreenshot(dialog, QStringLiteral("settings-dialog-save-preset-basic"));
    dialog.tabs()->setCurrentIndex(1);
    dialog.treeView()->expandEnabledGroups();
    uitest::saveScreenshot(dialog, QStringLiteral("settings-dialog-save-preset-advanced"));
    dialog.allButton()->click();
    std::unique_ptr<Settings> all(dialog.copyEnabledSettings());
    EXPECT_TRUE(all->layerByID(0)->options->contains(QStringLiteral("blackPoint"), 0));
    dialog.noneButton()->click();
    std::unique_ptr<Settings> none(dialog.copyEnabledSettings());
    EXPECT_EQ(none->layerByID(0)->options->count(), 0);
    dialog.resetButton()->click();
    std::unique_ptr<Settings> reset(dialog.copyEnabledSettings());
    EXPECT_TRUE(reset->layerByID(0)->options->contains(QStringLiteral("exposureval"), 0));
    EXPECT_FALSE(reset->layerByID(0)->options->contains(QStringLiteral("blackPoint"), 0));
    dialog.resize(640, 480);
    dialog.hide();
    dialog.writeSettings();
    CSettingsTreeDialog again(nullptr, false);
    EXPECT_EQ(again.tabs()->currentIndex(), 1);
    EXPECT_EQ(again.size(), QSize(640, 480));
}

} // namespace
