// The batch settings dialog and the export files dialog on real queues: the
// tabs of a new queue and of added outputs, the destination row's modes and
// memories, the absolute-path question, browsing, a rename that another
// queue's name makes unique, the download queue's fixed tabs, and the
// export dialog's title, its one page per export mode and what it stores.
#include "../../UiTestSupport.h"

#include "commands/catalog/BatchQueueCommands.h"
#include "commands/selection/ActOnVersions.h"
#include "commands/selection/SelectionList.h"
#include "common/TestSupport.h"
#include "library/output/BatchQueue.h"
#include "library/output/BatchQueuePrompts.h"
#include "library/output/RenameFormats.h"
#include "ui/output/batch/ExportFilesDialog.h"
#include "ui/output/batch/ExportTabWidget.h"
#include "ui/output/batch/NewBatchSettingsDialog.h"
#include "ui/output/batch/SettingsDialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

class BatchDialogsTest : public uitest::UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        globals->userHome = BString(m_dir.filePath(QStringLiteral("user")));
        globals->systemHome = BString(testsupport::sourceDir() + QStringLiteral("/resources"));
        globals->dbHome = BString(m_dir.filePath(QStringLiteral("catalogs")));
        QDir().mkpath(QFileInfo(RenameFormats::fileName()).absolutePath());
        m_formats = std::make_unique<RenameFormats>();
        globals->renameFormats = m_formats.get();
    }
    void TearDown() override
    {
        for (BatchQueue* queue : globals->batchQueues())
            globals->removeBatchQueue(queue);
        BatchQueueBuiltins::install({});
        ActOnVersions::installHooks({});
        globals->renameFormats = nullptr;
        m_formats.reset();
        UiFixture::TearDown();
    }

    // Answers the next question box with `button`, and counts the boxes.
    void answerQuestions(QMessageBox::StandardButton button)
    {
        m_runner.onExec = [this, button](QDialog& dialog) {
            if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
                ++questions;
                lastQuestion = box->windowTitle();
                box->button(button)->click();
            }
        };
    }
    // The tabs by the kind of their page; "+" for the add tab.
    static QStringList tabKinds(ExportTabWidget* tabs)
    {
        QStringList kinds;
        for (int i = 0; i < tabs->count(); ++i) {
            auto* page = qobject_cast<SettingsDialog*>(tabs->widget(i));
            if (tabs->widget(i) == tabs->addTabPage())
                kinds << QStringLiteral("+");
            else if (page)
                kinds << QStringList{"?", "File", "Gallery", "Copy"}.value(page->ExportMode(), QStringLiteral("?"));
            else
                kinds << QStringLiteral("?");
        }
        return kinds;
    }
    // A press on a tab of the bar, as the user's click.
    static void pressTab(ExportTabWidget* tabs, int index)
    {
        QTest::mousePress(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(index).center());
    }

    int questions = 0;
    QString lastQuestion;
    std::unique_ptr<RenameFormats> m_formats;
};

TEST_F(BatchDialogsTest, ANewQueueOpensWithOneFileTabAndTheAddMenuAddsBeforeTheAddTab)
{
    BatchQueue queue(BString("new queue"));
    queue.setName(QStringLiteral("new queue"));
    NewBatchSettingsDialog dialog(nullptr);
    dialog.setConfig(queue);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Batch Export Settings"));
    EXPECT_EQ(dialog.findChild<QLineEdit*>("m_batchEdit")->text(), QStringLiteral("new queue"));
    auto* combo = dialog.findChild<QComboBox*>("m_exportCombo");
    auto* edit = dialog.findChild<QLineEdit*>("m_dstDirEdit");
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_FALSE(edit->isEnabled());
    ExportTabWidget* tabs = dialog.outputTabs();
    EXPECT_EQ(tabKinds(tabs), (QStringList{"File", "+"}));
    ASSERT_TRUE(dialog.outputPage(0));
    EXPECT_EQ(dialog.outputPage(0)->ExportMode(), int(OutputFormat::eFile));

    dialog.resize(883, 546);
    dialog.show();
    QMenu* shownMenu = nullptr;
    m_runner.onMenu = [&](QMenu& menu) -> QAction* {
        shownMenu = &menu;
        menu.popup(dialog.mapToGlobal(QPoint(400, 120)));
        uitest::saveScreenshot(menu, QStringLiteral("batch-settings-add-menu"));
        menu.hide();
        return dialog.addCopyAction();
    };
    pressTab(tabs, tabs->count() - 1);
    ASSERT_EQ(shownMenu, tabs->addTabMenu());
    EXPECT_EQ(shownMenu->actions().size(), 3);
    EXPECT_EQ(tabKinds(tabs), (QStringList{"File", "Copy", "+"}));
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(dialog.outputPage(1)->ExportMode(), int(OutputFormat::eCopy));

    // A press on an output tab switches to it and opens no menu.
    const int menusBefore = m_runner.menus;
    pressTab(tabs, 0);
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(m_runner.menus, menusBefore);
    testsupport::ApplicationFont font(testsupport::fixtureFont());
    uitest::saveScreenshot(dialog, QStringLiteral("batch-settings-dialog"));

    dialog.saveConfig(queue);
    ASSERT_EQ(queue.outputs.size(), 2);
    EXPECT_EQ(queue.outputs.at(0)->getType(), int(OutputFormat::eFile));
    EXPECT_EQ(queue.outputs.at(1)->getType(), int(OutputFormat::eCopy));
}

TEST_F(BatchDialogsTest, ClosingEveryTabSavesNoOutputsAndReopensWithADefaultFile)
{
    BatchQueue queue(BString("q"));
    queue.setName(QStringLiteral("q"));
    queue.outputs.append(new FileOutputFormat);
    queue.outputs.append(new GalleryOutputFormat);
    {
        NewBatchSettingsDialog dialog(nullptr);
        dialog.setConfig(queue);
        ExportTabWidget* tabs = dialog.outputTabs();
        EXPECT_EQ(tabs->outputCount(), 2);
        EXPECT_EQ(dialog.outputPage(1)->ExportMode(), int(OutputFormat::eGallery));
        // The close buttons are the tabs' own; the add tab has none.
        EXPECT_TRUE(tabs->tabBar()->tabButton(0, QTabBar::RightSide));
        EXPECT_FALSE(tabs->tabBar()->tabButton(tabs->count() - 1, QTabBar::RightSide));
        emit tabs->tabCloseRequested(1);
        emit tabs->tabCloseRequested(0);
        EXPECT_EQ(tabKinds(tabs), QStringList{"+"});
        dialog.saveConfig(queue);
        EXPECT_TRUE(queue.outputs.isEmpty());
    }
    NewBatchSettingsDialog again(nullptr);
    again.setConfig(queue);
    EXPECT_EQ(tabKinds(again.outputTabs()), (QStringList{"File", "+"}));
}

TEST_F(BatchDialogsTest, DestinationModesMemoriesAndForgetting)
{
    struct Case
    {
        const char* what;
        quint32 startMode;
        int chosenIndex;
        const char* text;
        quint32 savedMode;
        bool promptedKept;
    } cases[] = {
        {"choose folder without a folder asks", 0, 1, "", 2, true},
        {"choose folder with a folder", 0, 1, "/out", 1, true},
        {"relative", 1, 0, "web", 0, true},
        {"ask forgets the prompted folder", 2, 2, "", 2, false},
        {"ask once keeps it", 3, 3, "", 3, true},
    };
    for (const Case& c : cases) {
        BatchQueue queue(BString("q"));
        queue.dstDirMode = c.startMode;
        queue.promptedDestination = QStringLiteral("/prompted");
        NewBatchSettingsDialog dialog(nullptr);
        dialog.setConfig(queue);
        auto* combo = dialog.findChild<QComboBox*>("m_exportCombo");
        auto* edit = dialog.findChild<QLineEdit*>("m_dstDirEdit");
        combo->setCurrentIndex(c.chosenIndex);
        if (edit->isEnabled() || c.chosenIndex == 0)
            edit->setText(QString::fromUtf8(c.text));
        dialog.saveConfig(queue);
        EXPECT_EQ(queue.dstDirMode, c.savedMode) << c.what;
        EXPECT_EQ(!queue.promptedDestination.isNull(), c.promptedKept) << c.what;
    }

    // Each mode shows the text last shown in it.
    BatchQueue queue(BString("q"));
    NewBatchSettingsDialog dialog(nullptr);
    dialog.setConfig(queue);
    auto* combo = dialog.findChild<QComboBox*>("m_exportCombo");
    auto* edit = dialog.findChild<QLineEdit*>("m_dstDirEdit");
    edit->setText(QStringLiteral("web"));
    combo->setCurrentIndex(1);
    edit->setText(QStringLiteral("/fixed"));
    combo->setCurrentIndex(2);
    EXPECT_FALSE(edit->isEnabled());
    combo->setCurrentIndex(0);
    EXPECT_EQ(edit->text(), QStringLiteral("web"));
    combo->setCurrentIndex(1);
    EXPECT_EQ(edit->text(), QStringLiteral("/fixed"));
}

TEST_F(BatchDialogsTest, AnAbsolutePathInRelativeModeIsOfferedAsFixed)
{
    for (const bool yes : {true, false}) {
        questions = 0;
        answerQuestions(yes ? QMessageBox::Yes : QMessageBox::No);
        BatchQueue queue(BString("q"));
        NewBatchSettingsDialog dialog(nullptr);
        dialog.setConfig(queue);
        auto* combo = dialog.findChild<QComboBox*>("m_exportCombo");
        auto* edit = dialog.findChild<QLineEdit*>("m_dstDirEdit");
        edit->setText(QStringLiteral("/photos//out/"));
        emit edit->editingFinished();
        EXPECT_EQ(questions, 1);
        EXPECT_EQ(lastQuestion, QStringLiteral("Confirm Destination Path"));
        EXPECT_EQ(edit->text(), QStringLiteral("/photos/out"));
        EXPECT_EQ(combo->currentIndex(), yes ? 1 : 0);
        dialog.saveConfig(queue);
        // Saving asks again only while the mode is still relative.
        EXPECT_EQ(questions, yes ? 1 : 2);
        EXPECT_EQ(queue.dstDirMode, yes ? 1u : 2u);
        EXPECT_EQ(queue.dstDir.toQString(), QStringLiteral("/photos/out"));
    }
}

TEST_F(BatchDialogsTest, BrowsingStartsInTheCatalogFolderAndFixesTheChoice)
{
    BatchQueue queue(BString("q"));
    NewBatchSettingsDialog dialog(nullptr);
    dialog.setConfig(queue);
    auto* combo = dialog.findChild<QComboBox*>("m_exportCombo");
    m_runner.folderAnswer.clear();
    dialog.on_m_dstBrowseButton_pressed();
    EXPECT_EQ(m_runner.folderStart, globals->dbHome.toQString());
    EXPECT_EQ(m_runner.folderCaption, QStringLiteral("Select a destination"));
    EXPECT_EQ(combo->currentIndex(), 0);

    prefs().setValue(QStringLiteral("/LastPrompt/destDirName"), QStringLiteral("/last"));
    m_runner.folderAnswer = QStringLiteral("/chosen");
    dialog.on_m_dstBrowseButton_pressed();
    EXPECT_EQ(m_runner.folderStart, QStringLiteral("/last"));
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(dialog.findChild<QLineEdit*>("m_dstDirEdit")->text(), QStringLiteral("/chosen"));
    EXPECT_EQ(prefs().value(QStringLiteral("/BatchDir")).toString(), QStringLiteral("/chosen"));
    dialog.on_m_dstBrowseButton_pressed();
    EXPECT_EQ(m_runner.folderStart, QStringLiteral("/chosen"));
}

TEST_F(BatchDialogsTest, ARenameToAnotherQueuesNameIsMadeUnique)
{
    auto* other = new BatchQueue(BString("Web"));
    other->setName(QStringLiteral("Web"));
    ASSERT_TRUE(other->saveQueue());
    globals->addBatchQueue(other);
    QFile otherFile(other->queueFilePath());
    ASSERT_TRUE(otherFile.open(QIODevice::ReadOnly));
    const QByteArray otherBytes = otherFile.readAll();
    otherFile.close();
    auto* queue = new BatchQueue(BString("Print"));
    queue->setName(QStringLiteral("Print"));
    ASSERT_TRUE(queue->saveQueue());
    globals->addBatchQueue(queue);

    NewBatchSettingsDialog dialog(nullptr);
    dialog.setConfig(*queue);
    dialog.findChild<QLineEdit*>("m_batchEdit")->setText(QStringLiteral("Web"));
    dialog.saveConfig(*queue);
    EXPECT_EQ(queue->name(), QStringLiteral("Web_1"));
    EXPECT_TRUE(QFileInfo::exists(BatchQueue::buildFilename(QStringLiteral("Web_1"))));
    EXPECT_FALSE(QFileInfo::exists(BatchQueue::buildFilename(QStringLiteral("Print"))));
    ASSERT_TRUE(otherFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(otherFile.readAll(), otherBytes);

    // The name field refuses what cannot start a name.
    auto* edit = dialog.findChild<QLineEdit*>("m_batchEdit");
    int position = 0;
    QString leadingSpace = QStringLiteral(" x");
    QString slash = QStringLiteral("a/b");
    QString fine = QStringLiteral("Web 2.0-x_y");
    EXPECT_EQ(edit->validator()->validate(leadingSpace, position), QValidator::Invalid);
    EXPECT_EQ(edit->validator()->validate(slash, position), QValidator::Invalid);
    EXPECT_EQ(edit->validator()->validate(fine, position), QValidator::Acceptable);
    delete queue;
    delete other;
}

TEST_F(BatchDialogsTest, TheDownloadQueueHasNoNameRowAndFixedTabs)
{
    BatchQueue download(BString("Download"));
    download.setName(QStringLiteral("Download"));
    auto* copy = new CopyOutputFormat;
    download.outputs.append(copy);
    BatchQueueBuiltins lookups;
    lookups.downloadQueueOf = [&download] { return &download; };
    BatchQueueBuiltins::install(lookups);

    NewBatchSettingsDialog dialog(nullptr);
    dialog.setConfig(download);
    dialog.show();
    EXPECT_FALSE(dialog.findChild<QLineEdit*>("m_batchEdit")->isVisible());
    EXPECT_FALSE(dialog.findChild<QLabel*>("m_batchLabel")->isVisible());
    ExportTabWidget* tabs = dialog.outputTabs();
    EXPECT_EQ(tabKinds(tabs).size(), 1);
    EXPECT_FALSE(tabs->addTabPage());
    EXPECT_FALSE(tabs->tabsClosable());
    const int menus = m_runner.menus;
    pressTab(tabs, 0);
    EXPECT_EQ(m_runner.menus, menus);
    dialog.saveConfig(download);
    EXPECT_EQ(download.name(), QStringLiteral("Download"));
    ASSERT_EQ(download.outputs.size(), 1);
    EXPECT_EQ(download.outputs.first()->getType(), int(OutputFormat::eCopy));
}

TEST_F(BatchDialogsTest, ExportDialogTitleNamesTheQueueAndTheSelection)
{
    BatchQueue queue(BString("Export Files"));
    queue.setName(QStringLiteral("Export Files"));
    {
        ExportFilesDialog dialog(nullptr);
        dialog.setConfig(queue);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Export Files  - Selected : 0"));
    }
    SelectionList selection;
    selection.beginChange();
    for (quint64 n = 1; n <= 3; ++n)
        selection.addItem(SelectionRecord(HID(1, n), DbID(1, 1), DbID(1, 10 + n)));
    selection.endChange();
    ActOnVersions::Hooks hooks;
    hooks.topSelection = [&selection] { return &selection; };
    ActOnVersions::installHooks(hooks);
    ExportFilesDialog dialog(nullptr);
    dialog.setConfig(queue);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Export Files  - Selected : 3"));
}

TEST_F(BatchDialogsTest, ExportDialogKeepsOneOutputOfItsExportModesKind)
{
    struct Case
    {
        const char* what;
        int exportMode;
        int storedType; // 0: no stored output
        int expectedType;
        quint32 startMode;
        int chosenIndex; // -1 leaves the combo alone
        const char* text;
        quint32 savedMode;
    } cases[] = {
        {"files, no output", 0, 0, OutputFormat::eFile, 0, -1, "web", 0},
        {"copy, no output", 1, 0, OutputFormat::eCopy, 0, 1, "/out", 1},
        {"gallery, no output", 2, 0, OutputFormat::eGallery, 0, 1, "", 2},
        {"a stored gallery on Export Files gives a file page", 0, OutputFormat::eGallery, OutputFormat::eFile, 0, -1, "", 0},
        {"an asking mode shows no entry and stays asking", 0, OutputFormat::eFile, OutputFormat::eFile, 3, -1, "", 2},
    };
    for (const Case& c : cases) {
        BatchQueue queue(BString("e"));
        queue.exportMode = c.exportMode;
        queue.dstDirMode = c.startMode;
        if (c.storedType == OutputFormat::eGallery) {
            auto* gallery = new GalleryOutputFormat;
            gallery->quality = 33;
            queue.outputs.append(gallery);
        } else if (c.storedType == OutputFormat::eFile) {
            auto* file = new FileOutputFormat;
            file->quality = 61;
            queue.outputs.append(file);
        }
        ExportFilesDialog dialog(nullptr);
        dialog.setConfig(queue);
        ASSERT_TRUE(dialog.outputPage()) << c.what;
        EXPECT_EQ(dialog.outputPage()->ExportMode(), c.expectedType) << c.what;
        auto* combo = dialog.findChild<QComboBox*>("m_exportCombo");
        if (c.startMode >= 2) {
            EXPECT_EQ(combo->currentIndex(), -1) << c.what;
            EXPECT_FALSE(dialog.findChild<QPushButton*>("m_browseButton")->isEnabled()) << c.what;
        }
        if (c.chosenIndex >= 0)
            combo->setCurrentIndex(c.chosenIndex);
        auto* edit = dialog.findChild<QLineEdit*>("m_exportPathEdit");
        if (edit->isEnabled() || combo->currentIndex() == 0)
            edit->setText(QString::fromUtf8(c.text));
        if (c.exportMode == 0 && c.startMode == 0 && c.storedType == 0) {
            testsupport::ApplicationFont font(testsupport::fixtureFont());
            dialog.show();
            uitest::saveScreenshot(dialog, QStringLiteral("export-files-dialog"));
        }
        if (c.exportMode == 1)
            uitest::saveScreenshot(dialog, QStringLiteral("export-make-copy-dialog"));
        if (c.exportMode == 2)
            uitest::saveScreenshot(dialog, QStringLiteral("export-web-gallery-dialog"));
        dialog.saveConfig(queue);
        ASSERT_EQ(queue.outputs.size(), 1) << c.what;
        EXPECT_EQ(queue.outputs.first()->getType(), c.expectedType) << c.what;
        EXPECT_EQ(queue.dstDirMode, c.savedMode) << c.what;
        if (c.storedType == OutputFormat::eFile) {
            EXPECT_EQ(queue.outputs.first()->quality, 61) << c.what;
        }
    }
}

// The output profile survives both dialogs through the additional-image
// page; a preset the presets folder does not hold is dropped there, since
// that page lists only the presets it finds; a new output renders in sRGB
// rather than in the working space.
TEST_F(BatchDialogsTest, WhatNoPageShowsSurvivesAndNewOutputsAreSRGB)
{
    auto stored = [] {
        auto* file = new FileOutputFormat;
        file->outputProfileName = BString(QStringLiteral("Adobe RGB"));
        file->outputProfilePath = BString(QStringLiteral("Adobe.icm"));
        file->presets = QStringList{QStringLiteral("Warm")};
        return file;
    };
    {
        BatchQueue queue(BString("q"));
        queue.outputs.append(stored());
        NewBatchSettingsDialog dialog(nullptr);
        dialog.setConfig(queue);
        dialog.addFileOuput();
        dialog.saveConfig(queue);
        ASSERT_EQ(queue.outputs.size(), 2);
        const auto* kept = static_cast<const FileOutputFormat*>(queue.outputs.at(0));
        EXPECT_EQ(kept->outputProfilePath.toQString(), QStringLiteral("Adobe.icm"));
        EXPECT_EQ(kept->presets, QStringList{QString()});
        const auto* added = static_cast<const FileOutputFormat*>(queue.outputs.at(1));
        EXPECT_EQ(added->outputProfilePath.toQString(), QStringLiteral("srgb.icm"));
    }
    {
        BatchQueue queue(BString("e"));
        queue.outputs.append(stored());
        ExportFilesDialog dialog(nullptr);
        dialog.setConfig(queue);
        dialog.saveConfig(queue);
        ASSERT_EQ(queue.outputs.size(), 1);
        EXPECT_EQ(static_cast<const FileOutputFormat*>(queue.outputs.first())->outputProfilePath.toQString(),
                  QStringLiteral("Adobe.icm"));
    }
    {
        BatchQueue queue(BString("e"));
        ExportFilesDialog dialog(nullptr);
        dialog.setConfig(queue);
        dialog.saveConfig(queue);
        ASSERT_EQ(queue.outputs.size(), 1);
        EXPECT_EQ(static_cast<const FileOutputFormat*>(queue.outputs.first())->outputProfileName.toQString(),
                  QStringLiteral("sRGB"));
    }
}

} // namespace
