#include "../UiTestSupport.h"

#include "core/state/UserPrompt.h"
#include "ui/dialogs/CropEditDialog.h"
#include "ui/widgets/CFloatingTool.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/frame/TarvelToolBar.h"
#include "ui/frame/TarvelMenuBar.h"
#include "ui/preferences/CropPreferencesWidget.h"
#include "ui/preferences/PreferencesDialog.h"
#include "ui/frame/UberWindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace {

class CropPanePrompt : public UserPrompt
{
public:
    CropPanePrompt() { install(this); }
    ~CropPanePrompt() override { install(nullptr); }
    void inform(Severity, const QString& title, const QString& text) override { messages << title + ": " + text; }
    bool confirm(const QString&, const QString&) override { return false; }
    bool chooseFolders(QString&, QString&) override { return false; }
    QStringList messages;
};

class CropPreferencesTest : public uitest::UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        globals->userHome = m_dir.path();
        globals->systemHome = m_dir.path();
        globals->language = 0;
        m_window = std::make_unique<TarvelMainWindow>();
        m_window->tarvelMenuBar()->newBrowser();
        m_presets = CropPresetFile::path(m_dir.path(), 0);
    }
    void TearDown() override
    {
        m_window.reset();
        UiFixture::TearDown();
    }
    // Opens File > Preferences... on the Cropping row and runs `step`.
    void openCropPane(const std::function<void(PreferencesDialog&, CropPreferencesWidget&)>& step)
    {
        int opened = 0;
        m_runner.onExec = [&](QDialog& dialog) {
            auto* preferences = qobject_cast<PreferencesDialog*>(&dialog);
            ASSERT_TRUE(preferences);
            ++opened;
            m_runner.onExec = [this](QDialog& inner) { answerEditor(inner); };
            preferences->setCurrentPane(PreferencesDialog::ePaneCrop);
            ASSERT_TRUE(preferences->cropPane());
            ASSERT_EQ(preferences->m_widgetStack->currentWidget(), preferences->cropPane());
            step(*preferences, *preferences->cropPane());
        };
        m_window->action(TarvelMainWindow::PreferencesAction)->trigger();
        m_runner.onExec = nullptr;
        EXPECT_EQ(opened, 1);
    }
    // The preset editor: types `m_typedName` and presses OK, unless the
    // test asked it to cancel.
    void answerEditor(QDialog& dialog)
    {
        auto* editor = qobject_cast<CropEditDialog*>(&dialog);
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->objectName(), QStringLiteral("cropeditdlg"));
        ++m_editorRuns;
        m_editorStartName = editor->m_nameEdit->text();
        if (m_cancelEditor) {
            editor->m_cancelButton->click();
            return;
        }
        if (!m_typedName.isNull())
            editor->m_nameEdit->setText(m_typedName);
        if (m_typedWidth > 0)
            editor->m_widthSpinBox->setValue(m_typedWidth);
        editor->m_OKButton->click();
    }
    static QStringList names(const CropPreferencesWidget& pane)
    {
        QStringList out;
        for (int i = 0; i < pane.m_sizeList->topLevelItemCount(); ++i)
            out << pane.m_sizeList->topLevelItem(i)->text(0);
        return out;
    }
    void selectRow(CropPreferencesWidget& pane, int index)
    {
        pane.m_sizeList->clearSelection();
        pane.m_sizeList->topLevelItem(index)->setSelected(true);
    }
    QByteArray presetsFile() const
    {
        QFile file(m_presets);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void writePresets(const QByteArray& text)
    {
        QDir().mkpath(QFileInfo(m_presets).absolutePath());
        QFile file(m_presets);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // The crop tool's preset choices, its free entry left out. The tool is
    // made with its panel's first opening; the first call makes it so.
    QStringList cropToolPresets() const
    {
        UberWindow* top = globals->getTopWindow();
        EXPECT_TRUE(top && top->imageToolBar());
        QWidget* tool = top && top->imageToolBar() ? top->imageToolBar()->cropPanel()->widget() : nullptr;
        auto* combo = tool ? tool->findChild<QComboBox*>(QStringLiteral("croppresets_combo")) : nullptr;
        EXPECT_TRUE(combo);
        QStringList out;
        for (int i = 1; combo && i < combo->count(); ++i)
            out << combo->itemText(i);
        return out;
    }

    std::unique_ptr<TarvelMainWindow> m_window;
    QString m_presets;
    QString m_typedName;
    double m_typedWidth = 0;
    bool m_cancelEditor = false;
    int m_editorRuns = 0;
    QString m_editorStartName;
};

TEST_F(CropPreferencesTest, PresetsAreAddedRenamedUniquelyRemovedAndWrittenOnApply)
{
    ASSERT_FALSE(QFile::exists(QFileInfo(m_presets).absolutePath()));
    // The crop tool is there before the edits: Apply has to reach it.
    EXPECT_TRUE(cropToolPresets().isEmpty());
    openCropPane([&](PreferencesDialog& dialog, CropPreferencesWidget& pane) {
        EXPECT_EQ(dialog.m_listBox->currentItem()->text(), QStringLiteral("Cropping"));
        EXPECT_EQ(pane.m_sizeList->topLevelItemCount(), 0);
        EXPECT_TRUE(pane.m_newButton->isEnabled());
        EXPECT_FALSE(pane.m_editButton->isEnabled());
        EXPECT_FALSE(pane.m_deleteButton->isEnabled());

        m_typedName = QStringLiteral("Square");
        pane.m_newButton->click();
        EXPECT_EQ(m_editorStartName, QString());
        pane.m_newButton->click();
        m_typedName = QStringLiteral("Other");
        m_typedWidth = 7;
        pane.m_newButton->click();
        EXPECT_EQ(names(pane), (QStringList{"Square", "Square_1", "Other"}));
        // A new row is not selected.
        EXPECT_TRUE(pane.m_sizeList->selectedItems().isEmpty());

        // A cancelled add changes nothing.
        m_cancelEditor = true;
        pane.m_newButton->click();
        m_cancelEditor = false;
        EXPECT_EQ(names(pane).size(), 3);

        // Renaming the third to Square gives Square_2 at once; an edit that
        // keeps the name never renames.
        selectRow(pane, 2);
        EXPECT_TRUE(pane.m_editButton->isEnabled());
        m_typedName = QStringLiteral("Square");
        pane.m_editButton->click();
        EXPECT_EQ(m_editorStartName, QStringLiteral("Other"));
        EXPECT_EQ(names(pane), (QStringList{"Square", "Square_1", "Square_2"}));
        selectRow(pane, 1);
        m_typedName = QStringLiteral("Square_1");
        pane.m_editButton->click();
        EXPECT_EQ(names(pane), (QStringList{"Square", "Square_1", "Square_2"}));

        // Remove the middle one, then apply: the file and the crop tool follow.
        selectRow(pane, 1);
        pane.m_deleteButton->click();
        EXPECT_EQ(names(pane), (QStringList{"Square", "Square_2"}));
        EXPECT_FALSE(pane.m_deleteButton->isEnabled());
        dialog.m_applyButton->click();
        EXPECT_FALSE(pane.presetsChanged());
        EXPECT_EQ(presetsFile(), QByteArray("Square;4;3;300;Aspect\nSquare_2;7;3;300;Aspect\n"));
        EXPECT_EQ(cropToolPresets(), (QStringList{"Square", "Square_2"}));
        dialog.show();
        QApplication::processEvents();
        uitest::saveScreenshot(dialog, QStringLiteral("preferences-cropping"));
        dialog.m_okButton->click();
    });
    // Loaded back in file order, the first row selected.
    openCropPane([&](PreferencesDialog& dialog, CropPreferencesWidget& pane) {
        EXPECT_EQ(names(pane), (QStringList{"Square", "Square_2"}));
        ASSERT_EQ(pane.m_sizeList->selectedItems().size(), 1);
        EXPECT_EQ(pane.m_sizeList->selectedItems().first()->text(0), QStringLiteral("Square"));
        EXPECT_TRUE(pane.m_editButton->isEnabled());
        dialog.reject();
    });
}

TEST_F(CropPreferencesTest, LinesThatDoNotParseAreSkipped)
{
    writePresets("Wide;16;9;300;Aspect\n"
                 "Four;1;2;3\n"
                 "\n"
                 "   \t \n"
                 "Six;1;2;3;Size;extra\n"
                 "Print;1800;1200;300;Size\n");
    openCropPane([&](PreferencesDialog& dialog, CropPreferencesWidget& pane) {
        EXPECT_EQ(names(pane), (QStringList{"Wide", "Print"}));
        dialog.reject();
    });
}

TEST_F(CropPreferencesTest, DisplaySettingsAloneLeaveTheFileAndTheCropToolAlone)
{
    // A line the page would drop shows whether the file was rewritten.
    const QByteArray original("Wide;16;9;300;Aspect\nbroken line\n");
    writePresets(original);
    globals->setCropOpacity(42.7f);
    const QStringList toolBefore = cropToolPresets();
    openCropPane([&](PreferencesDialog& dialog, CropPreferencesWidget& pane) {
        EXPECT_EQ(pane.m_opacitySpin->value(), 42);
        pane.m_opacitySpin->setValue(37);
        pane.m_divSpin->setValue(5);
        pane.m_frameCombo->setCurrentIndex(1);
        pane.m_gridCombo->setCurrentIndex(2);
        pane.m_sizeCombo->setCurrentIndex(1);
        // Change the file behind the page's back: the crop tool must not
        // be told to reload it.
        writePresets(original + "Late;1;1;300;Aspect\n");
        dialog.m_okButton->click();
    });
    EXPECT_EQ(presetsFile(), original + "Late;1;1;300;Aspect\n");
    EXPECT_EQ(cropToolPresets(), toolBefore);
    EXPECT_EQ(globals->cropOpacity, 37.0f);
    const struct
    {
        const char* key;
        QVariant value;
    } stored[] = {{"CropOpacity", 37.0}, {"cropGridSize", 5}, {"cropFrameOn", 1}, {"cropGridOn", 2}, {"cropShowSize", 1}};
    for (const auto& s : stored) {
        SCOPED_TRACE(s.key);
        EXPECT_EQ(prefs().value(QStringLiteral("/Preferences/Cropping/") + QLatin1String(s.key)).toDouble(),
                  s.value.toDouble());
    }
    openCropPane([&](PreferencesDialog& dialog, CropPreferencesWidget& pane) {
        EXPECT_EQ(pane.m_opacitySpin->value(), 37);
        EXPECT_EQ(pane.m_divSpin->value(), 5);
        EXPECT_EQ(pane.m_gridCombo->currentText(), QStringLiteral("Dragging"));
        dialog.reject();
    });
}

TEST_F(CropPreferencesTest, AFailedWriteIsShownAndKeepsTheEditsForTheNextApply)
{
    CropPanePrompt prompt;
    // "locale" is a file, so the language folder cannot be made.
    QFile blocker(m_dir.filePath(QStringLiteral("locale")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    openCropPane([&](PreferencesDialog& dialog, CropPreferencesWidget& pane) {
        m_typedName = QStringLiteral("Square");
        pane.m_newButton->click();
        dialog.m_applyButton->click();
        ASSERT_EQ(prompt.messages.size(), 1);
        EXPECT_TRUE(prompt.messages.first().contains(m_presets)) << prompt.messages.first().toStdString();
        EXPECT_TRUE(pane.presetsChanged());
        EXPECT_TRUE(cropToolPresets().isEmpty());

        ASSERT_TRUE(QFile::remove(blocker.fileName()));
        dialog.m_applyButton->click();
        EXPECT_EQ(prompt.messages.size(), 1);
        EXPECT_FALSE(pane.presetsChanged());
        EXPECT_EQ(presetsFile(), QByteArray("Square;4;3;300;Aspect\n"));
        EXPECT_EQ(cropToolPresets(), QStringList{"Square"});
        dialog.reject();
    });
}

} // namespace
