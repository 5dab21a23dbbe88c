// The save preset dialog, offscreen.
#include "PythonTestSupport.h"

#include "core/state/UserPrompt.h"
#include "python/CloneBrushOptionsParam.h"
#include "python/CropToolOptionsParam.h"
#include "python/SavePresetDialog.h"
#include "python/SavePresetDialogForm.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {
class RecordingPrompt : public UserPrompt
{
public:
    RecordingPrompt() { UserPrompt::install(this); }
    ~RecordingPrompt() override { UserPrompt::install(nullptr); }
    void inform(Severity severity, const QString& title, const QString& text) override
    {
        messages << QStringLiteral("%1|%2|%3").arg(severity == Critical ? "critical" : "info", title, text);
    }
    bool confirm(const QString&, const QString&) override { return false; }
    bool chooseFolders(QString&, QString&) override { return false; }
    QStringList messages;
};

void screenshot(QWidget* widget, const char* name)
{
    const QString folder = qEnvironmentVariable("ZANDREL_SCREENSHOT_DIR");
    if (!folder.isEmpty() && QDir().mkpath(folder))
        widget->grab().save(folder + QLatin1Char('/') + QLatin1String(name));
}

// The shortcut clicks the button after its short press animation.
void pressAltO(SavePresetDialog& dialog)
{
    const bool shown = dialog.optionsShown();
    QTest::keyClick(&dialog, Qt::Key_O, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.optionsShown() != shown; }, 2000));
}

QStringList childTexts(QTreeWidgetItem* item, int column)
{
    QStringList texts;
    for (int i = 0; i < item->childCount(); ++i)
        texts << item->child(i)->text(column);
    return texts;
}
} // namespace

TEST(SavePresetDialog, OptionsAreaShowsTheParameters)
{
    PythonTest::Folder folder;
    CropToolOptionsParam crop;
    SavePresetDialog dialog(&crop, nullptr);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    Ui_SavePresetDialog* ui = dialog.form();
    EXPECT_EQ(dialog.size(), QSize(450, 100));
    EXPECT_FALSE(ui->treeWidget->isVisible());
    EXPECT_EQ(ui->optionsPushButton->text(), QStringLiteral("&Options>>>"));
    screenshot(&dialog, "save-preset-closed.png");

    pressAltO(dialog);
    EXPECT_EQ(dialog.size(), QSize(450, 350));
    EXPECT_TRUE(ui->treeWidget->isVisible() && ui->authorLineEdit->isVisible());
    EXPECT_EQ(ui->optionsPushButton->text(), QStringLiteral("&Options<<<"));
    ASSERT_EQ(ui->treeWidget->topLevelItemCount(), 1);
    QTreeWidgetItem* top = ui->treeWidget->topLevelItem(0);
    EXPECT_EQ(top->text(0), QStringLiteral("Crop"));
    EXPECT_EQ(top->text(1), QStringLiteral("Crop"));
    EXPECT_FALSE(top->icon(0).isNull());
    EXPECT_TRUE(top->isExpanded());
    EXPECT_EQ(childTexts(top, 0), (QStringList{"CropRect", "Mode", "Units", "SelectedArea", "PrintWidth", "PrintHeight",
                                               "CropAsNewImage", "RotationAngle", "AutoFit"}));
    EXPECT_EQ(top->child(1)->text(1), QStringLiteral("Mode: App.Constants.CropMode.CustomAR"));
    screenshot(&dialog, "save-preset-options.png");

    // Reopened, the tree follows the current settings.
    pressAltO(dialog);
    EXPECT_EQ(dialog.size(), QSize(450, 100));
    EXPECT_FALSE(ui->treeWidget->isVisible());
    crop.mode = 0;
    pressAltO(dialog);
    EXPECT_EQ(ui->treeWidget->topLevelItem(0)->child(1)->text(1), QStringLiteral("Mode: App.Constants.CropMode.Custom"));
}

TEST(SavePresetDialog, CloneBrushTreeIsNested)
{
    PythonTest::Folder folder;
    CloneBrushOptionsParam brush;
    SavePresetDialog dialog(&brush, nullptr);
    dialog.onOptionsClicked();
    QTreeWidgetItem* top = dialog.form()->treeWidget->topLevelItem(0);
    ASSERT_TRUE(top);
    EXPECT_EQ(childTexts(top, 0), (QStringList{"BrushTip", "Brush", "Aligned", "SampleMerged", "Source",
                                               "ForegroundMaterial", "BackgroundMaterial"}));
    QTreeWidgetItem* tip = top->child(0);
    QTreeWidgetItem* variance = tip->child(8);
    QTreeWidgetItem* camg = top->child(1)->child(3);
    for (QTreeWidgetItem* item : {tip, variance, top->child(1), camg, top->child(4)}) {
        EXPECT_FALSE(item->icon(0).isNull()) << item->text(0).toStdString();
        EXPECT_TRUE(item->text(1).isEmpty()) << item->text(0).toStdString();
    }
    EXPECT_EQ(variance->text(0), QStringLiteral("BrushVariance"));
    EXPECT_EQ(camg->text(0), QStringLiteral("CAMG"));
    EXPECT_EQ(childTexts(camg, 0), (QStringList{"MagicWand", "Segmentation", "ObjectExtractor_PCA"}));
    EXPECT_EQ(top->child(2)->text(1), QStringLiteral("Aligned: True"));
    EXPECT_TRUE(top->child(2)->icon(0).isNull());
    dialog.show();
    screenshot(&dialog, "save-preset-clone-brush.png");
}

TEST(SavePresetDialog, SavingAndRefusals)
{
    PythonTest::Folder folder;
    RecordingPrompt prompt;
    CropToolOptionsParam crop;
    const QString file = crop.makeAbsolutePath(QStringLiteral("Mine"));
    struct Case
    {
        QString name;
        bool brokenFolder;
        QString message; // empty: saved
    };
    const Case cases[] = {
        {QString(), false, QStringLiteral("critical|Zandrel HDR|You must type a file name.")},
        {QStringLiteral("../Mine"), false,
         QStringLiteral("critical|Zandrel HDR|A preset name cannot contain \"/\" or \"\\\", start with a dot or hold "
                        "control characters.")},
        {QStringLiteral("Mine"), true, QStringLiteral("critical|Zandrel HDR|The preset \"Mine\" could not be saved.")},
        {QStringLiteral("Mine"), false, QString()},
    };
    for (const Case& c : cases) {
        prompt.messages.clear();
        if (c.brokenFolder) {
            ASSERT_TRUE(QDir(crop.userFolder()).removeRecursively());
            ASSERT_TRUE(PythonTest::writeFile(crop.userFolder(), "file"));
        } else if (!QFileInfo(crop.userFolder()).isDir()) {
            ASSERT_TRUE(QFile::remove(crop.userFolder()) && QDir().mkpath(crop.userFolder()));
        }
        SavePresetDialog dialog(&crop, nullptr);
        QSignalSpy saved(&dialog, &SavePresetDialog::saveFile);
        dialog.show();
        // Typed while the options area is hidden, and still saved.
        dialog.form()->authorLineEdit->setText(QStringLiteral("Ann"));
        dialog.form()->presetNameLineEdit->setText(c.name);
        QTest::mouseClick(dialog.form()->okPushButton, Qt::LeftButton);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(prompt.messages.isEmpty()) << prompt.messages.join(',').toStdString();
            ASSERT_EQ(saved.count(), 1);
            EXPECT_EQ(saved.at(0).at(0).toString(), c.name);
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_FALSE(dialog.isVisible());
            EXPECT_TRUE(PythonTest::readFile(file).contains("'Author': u'Ann'"));
        } else {
            EXPECT_EQ(prompt.messages, QStringList{c.message}) << c.name.toStdString();
            EXPECT_EQ(saved.count(), 0);
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_FALSE(QFileInfo(file).isFile());
        }
    }

    // Cancel saves nothing and names nothing.
    ASSERT_TRUE(QFile::remove(file));
    SavePresetDialog dialog(&crop, nullptr);
    QSignalSpy saved(&dialog, &SavePresetDialog::saveFile);
    dialog.show();
    dialog.form()->presetNameLineEdit->setText(QStringLiteral("Mine"));
    QTest::mouseClick(dialog.form()->cancelPushButton, Qt::LeftButton);
    EXPECT_EQ(saved.count(), 0);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(QFileInfo(file).exists());
}
