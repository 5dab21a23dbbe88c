// The preset list over real preset files in both folders: the user's under
// a temporary home's Documents, the program's under a temporary support
// folder. Loading, saving through the real save dialog, translation, the
// current item, failures.
#include "../UITestSupport.h"
#include "../support/ScopedToolFolders.h"

#include "core/state/Globals.h"
#include "python/SavePresetDialog.h"
#include "python/SavePresetDialogForm.h"
#include "python/StraightenOptionsParam.h"
#include "ui/tools/PresetsToolWidget.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>

#include <gtest/gtest.h>

using uitest::AnsweringPrompt;

namespace {

struct StraightenPresetFolders : uitest::ScopedToolFolders
{
    // A preset whose angle tells which file was loaded.
    static void save(QString const& target, double angle)
    {
        StraightenOptionsParam param;
        param.guidelineRotateAngle = angle;
        ASSERT_TRUE(param.saveParamsToFile(target, QStringList()));
    }
};

QStringList texts(QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

} // namespace

TEST(PresetsToolWidgetTest, BothFoldersEachItemLoadsItsOwnFile)
{
    StraightenPresetFolders folders;
    StraightenOptionsParam param;
    const QString program = param.getDefaultPath();
    StraightenPresetFolders::save(param.makeDefaultPath("Rotate 45 Left"), 45);
    StraightenPresetFolders::save(param.makeDefaultPath("Square"), 10);
    StraightenPresetFolders::save(param.makeAbsolutePath("Square"), 20);
    StraightenPresetFolders::save(param.makeAbsolutePath("my_wide"), 30);
    // Not this tool's, and no preset at all.
    QFile(param.userFolder() + "/Preset_Crop_Other.KdmScript").open(QIODevice::WriteOnly);
    QFile(param.userFolder() + "/Notes.txt").open(QIODevice::WriteOnly);

    PresetsToolWidget widget(&param);
    QListWidget* list = widget.getListWidget();
    EXPECT_EQ(list->count(), 0);
    widget.onAddAllPresetItems();
    EXPECT_EQ(texts(list), (QStringList{"Rotate 45 Left", "Square", "my_wide", "Square"}));
    EXPECT_EQ(list->item(1)->toolTip(), "Square\n" + param.makeDefaultPath("Square"));
    EXPECT_EQ(list->item(3)->toolTip(), "Square\n" + param.makeAbsolutePath("Square"));
    EXPECT_EQ(list->currentItem(), nullptr);

    QSignalSpy loaded(&widget, &PresetsToolWidget::pythonParamChanged);
    QSignalSpy selected(&widget, &PresetsToolWidget::itemSelectedChanged);
    const struct
    {
        int row;
        double angle;
    } clicks[] = {{1, 10}, {3, 20}, {2, 30}, {0, 45}};
    for (auto const& c : clicks) {
        param.guidelineRotateAngle = -1;
        emit list->itemClicked(list->item(c.row));
        EXPECT_EQ(param.guidelineRotateAngle, c.angle) << c.row;
    }
    EXPECT_EQ(loaded.count(), 4);
    EXPECT_EQ(selected.last()[0].toString(), "Rotate 45 Left");
    // The loaded preset is marked again after the next refresh.
    widget.onAddAllPresetItems();
    ASSERT_TRUE(list->currentItem());
    EXPECT_EQ(list->currentItem()->text(), "Rotate 45 Left");
    EXPECT_TRUE(program.startsWith(folders.support.path()));
}

TEST(PresetsToolWidgetTest, FailedLoadKeepsTheCurrentPresetAndEmptyFoldersAreSilent)
{
    AnsweringPrompt prompt;
    StraightenPresetFolders folders;
    StraightenOptionsParam param;
    PresetsToolWidget widget(&param);
    widget.onAddAllPresetItems();
    EXPECT_EQ(widget.getListWidget()->count(), 0);
    EXPECT_TRUE(prompt.messages.isEmpty());

    StraightenPresetFolders::save(param.makeAbsolutePath("Good"), 12);
    StraightenPresetFolders::save(param.makeAbsolutePath("Broken"), 13);
    widget.onAddAllPresetItems();
    QListWidget* list = widget.getListWidget();
    ASSERT_EQ(list->count(), 2);
    emit list->itemClicked(list->item(1)); // "Good"
    ASSERT_EQ(widget.currentPresetName(), "Good");
    QFile broken(param.makeAbsolutePath("Broken"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("this is not a preset(\n");
    broken.close();
    QSignalSpy loaded(&widget, &PresetsToolWidget::pythonParamChanged);
    emit list->itemClicked(list->item(0));
    EXPECT_EQ(loaded.count(), 0);
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages[0], "\nThere was an error trying to load your preset\n");
    EXPECT_EQ(widget.currentPresetName(), "Good");
    widget.onAddAllPresetItems();
    EXPECT_EQ(list->currentItem()->text(), "Good");
    // A missing file likewise.
    QFile::remove(param.makeAbsolutePath("Good"));
    emit list->itemClicked(list->currentItem());
    EXPECT_EQ(prompt.messages.size(), 2);
    emit list->itemClicked(nullptr);
    EXPECT_EQ(prompt.messages.size(), 2);
}

TEST(PresetsToolWidgetTest, SavingListsTheNameAndResetOnlyEmits)
{
    StraightenPresetFolders folders;
    StraightenOptionsParam param;
    param.guidelineRotateAngle = 7;
    PresetsToolWidget widget(&param);
    widget.onAddAllPresetItems();
    QSignalSpy saved(&widget, &PresetsToolWidget::fileSaved);
    QSignalSpy reset(&widget, &PresetsToolWidget::resetDefault);
    auto saveAs = [&](QString const& name) {
        // The real dialog, answered once it is up.
        QTimer::singleShot(0, [name] {
            auto* dialog = qobject_cast<SavePresetDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            dialog->findChildren<QLineEdit*>().first()->setText(name);
            dialog->onOKClicked();
        });
        widget.findChild<QToolButton*>("savetoolButton")->click();
    };
    saveAs("Tilted");
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(saved[0][0].toString(), "Tilted");
    EXPECT_TRUE(QFile::exists(param.makeAbsolutePath("Tilted")));
    saveAs("Tilted"); // listed twice until the next refresh
    EXPECT_EQ(texts(widget.getListWidget()), (QStringList{"Tilted", "Tilted"}));
    widget.onAddAllPresetItems();
    EXPECT_EQ(texts(widget.getListWidget()), QStringList{"Tilted"});
    param.guidelineRotateAngle = 0;
    emit widget.getListWidget()->itemClicked(widget.getListWidget()->item(0));
    EXPECT_EQ(param.guidelineRotateAngle, 7);

    const double before = param.guidelineRotateAngle;
    widget.findChild<QToolButton*>("resetToolButton")->click();
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(param.guidelineRotateAngle, before);
}

TEST(PresetsToolWidgetTest, InstalledNamesAreShownTranslated)
{
    StraightenPresetFolders folders;
    StraightenOptionsParam param;
    StraightenPresetFolders::save(param.makeDefaultPath("Rotate 45 Left"), 45);
    QTranslator german;
    ASSERT_TRUE(german.load(QStringLiteral(":/resources/translations/locale/hdr_de.qm")));
    QCoreApplication::installTranslator(&german);
    PresetsToolWidget widget(&param);
    widget.onAddAllPresetItems();
    QListWidget* list = widget.getListWidget();
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), QString::fromUtf8("45° links drehen"));
    emit list->itemClicked(list->item(0));
    EXPECT_EQ(param.guidelineRotateAngle, 45);
    EXPECT_EQ(widget.currentPresetName(), QString::fromUtf8("45° links drehen"));
    EXPECT_TRUE(uitest::saveShot(&widget, "hdr-presets-widget-de.png"));
    QCoreApplication::removeTranslator(&german);
}
