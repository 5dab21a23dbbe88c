#include "../UiTestSupport.h"
#include "SettingsTestSupport.h"

#include "settings/Settings.h"
#include "ui/frame/CopySetStartup.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/preferences/CopySetPreferencesWidget.h"
#include "ui/preferences/PreferencesDialog.h"
#include "ui/presets/CSettingsTreeDialog.h"
#include "ui/presets/CopySetData.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeView>

#include <functional>
#include <memory>

namespace {

class CopySetPaneTest : public uitest::UiFixture
{
protected:
    // The option tables are built once a process, by whichever test comes
    // first, with the regions and plug-in options the others expect.
    static void SetUpTestSuite() { settingstest::ensureEnvironment(); }
    void SetUp() override
    {
        UiFixture::SetUp();
        globals->userHome = BString(m_dir.path());
        globals->systemHome = BString(m_dir.path());
        // Nothing usable on the clipboard: a new set starts from a base layer.
        QApplication::clipboard()->setText(QStringLiteral("not settings"));
        m_window = std::make_unique<TarvelMainWindow>();
        initCopySetDataController(m_window.get());
        ASSERT_TRUE(globals->copySetDataController);
    }
    void TearDown() override
    {
        m_window.reset();
        UiFixture::TearDown();
    }
    QString fileOf(const QString& name) const
    {
        QString path;
        EXPECT_TRUE(CopySetDataController::copySetPath(name, &path));
        return path;
    }
    void openPane(const std::function<void(PreferencesDialog&, CopySetPreferencesWidget&)>& step)
    {
        int opened = 0;
        m_runner.onExec = [&](QDialog& dialog) {
            auto* preferences = qobject_cast<PreferencesDialog*>(&dialog);
            ASSERT_TRUE(preferences);
            ++opened;
            m_runner.onExec = [this](QDialog& inner) {
                auto* tree = qobject_cast<CSettingsTreeDialog*>(&inner);
                ASSERT_TRUE(tree);
                m_treeNames << tree->filename();
                if (!m_typedName.isEmpty())
                    tree->filename(m_typedName);
                if (m_acceptTree)
                    tree->accept();
                else
                    tree->reject();
            };
            preferences->setCurrentPane(PreferencesDialog::ePaneCopySets);
            ASSERT_TRUE(preferences->copySetsPane());
            ASSERT_EQ(preferences->m_widgetStack->currentWidget(), preferences->copySetsPane());
            step(*preferences, *preferences->copySetsPane());
        };
        m_window->action(TarvelMainWindow::PreferencesAction)->trigger();
        m_runner.onExec = nullptr;
        EXPECT_EQ(opened, 1);
    }
    static QStringList names(const CopySetPreferencesWidget& pane)
    {
        QStringList out;
        QAbstractItemModel* model = pane.viewModel();
        for (int row = 0; row < model->rowCount(); ++row)
            out << model->index(row, 0).data().toString();
        return out;
    }
    static void selectRow(CopySetPreferencesWidget& pane, int row)
    {
        QTreeView* view = pane.copySetSettingsView;
        view->selectionModel()->select(view->model()->index(row, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        pane.enableButtons();
    }

    std::unique_ptr<TarvelMainWindow> m_window;
    QStringList m_treeNames;
    bool m_acceptTree = true;
    QString m_typedName;
};

TEST_F(CopySetPaneTest, AddedSetsGetUniqueNamesAndReachTheFilesOnApply)
{
    openPane([&](PreferencesDialog& dialog, CopySetPreferencesWidget& pane) {
        EXPECT_TRUE(names(pane).isEmpty());
        // An empty list keeps both disabled, even with a current index.
        pane.copySetSettingsView->setCurrentIndex(pane.viewModel()->index(0, 0));
        pane.enableButtons();
        EXPECT_FALSE(pane.editButton->isEnabled());
        EXPECT_FALSE(pane.removeButton->isEnabled());

        pane.addButton->click();
        pane.addButton->click();
        EXPECT_EQ(m_treeNames, (QStringList{"Copy Set", "Copy Set"}));
        EXPECT_EQ(names(pane), (QStringList{"Copy Set", "Copy Set_1"}));
        ASSERT_TRUE(pane.workingList().first()->settings());
        EXPECT_TRUE(pane.workingList().first()->settings()->layerByID(0));

        m_acceptTree = false;
        pane.addButton->click();
        EXPECT_EQ(names(pane).size(), 2);
        // Nothing reaches the controller or the folder before Apply.
        EXPECT_EQ(globals->copySetDataController->count(), 0);
        EXPECT_FALSE(QFile::exists(fileOf(QStringLiteral("Copy Set"))));
        dialog.show();
        QApplication::processEvents();
        uitest::saveScreenshot(dialog, QStringLiteral("preferences-copy-sets"));
        dialog.m_okButton->click();
    });
    EXPECT_EQ(globals->copySetDataController->count(), 2);
    EXPECT_TRUE(QFile::exists(fileOf(QStringLiteral("Copy Set"))));
    EXPECT_TRUE(QFile::exists(fileOf(QStringLiteral("Copy Set_1"))));
    // The dialog is gone: the controller asks its own copy sets again.
    EXPECT_FALSE(globals->copySetDataController->editMode);
}

TEST_F(CopySetPaneTest, ARemovalReachesTheFileOnlyOnApply)
{
    openPane([&](PreferencesDialog& dialog, CopySetPreferencesWidget& pane) {
        pane.addButton->click();
        pane.addButton->click();
        dialog.m_okButton->click();
    });
    ASSERT_TRUE(QFile::exists(fileOf(QStringLiteral("Copy Set_1"))));
    openPane([&](PreferencesDialog& dialog, CopySetPreferencesWidget& pane) {
        EXPECT_TRUE(globals->copySetDataController->editMode);
        EXPECT_EQ(globals->copySetDataController->editList, &pane.workingList());
        selectRow(pane, 1);
        EXPECT_TRUE(pane.removeButton->isEnabled());
        pane.removeButton->click();
        EXPECT_EQ(names(pane), QStringList{"Copy Set"});
        dialog.m_cancelButton->click();
    });
    EXPECT_TRUE(QFile::exists(fileOf(QStringLiteral("Copy Set_1"))));
    EXPECT_EQ(globals->copySetDataController->count(), 2);
    openPane([&](PreferencesDialog& dialog, CopySetPreferencesWidget& pane) {
        selectRow(pane, 1);
        pane.removeButton->click();
        dialog.m_applyButton->click();
        EXPECT_FALSE(QFile::exists(fileOf(QStringLiteral("Copy Set_1"))));
        EXPECT_TRUE(QFile::exists(fileOf(QStringLiteral("Copy Set"))));
        EXPECT_TRUE(globals->copySetDataController->editMode);
        dialog.reject();
    });
    EXPECT_EQ(globals->copySetDataController->count(), 1);
}

} // namespace

namespace {

TEST_F(CopySetPaneTest, AnEditRenamesUniquelyAndAnEditKeepingTheNameKeepsIt)
{
    openPane([&](PreferencesDialog& dialog, CopySetPreferencesWidget& pane) {
        pane.addButton->click();
        pane.addButton->click();
        // Rows sort by name: "Copy Set", "Copy Set_1".
        selectRow(pane, 1);
        m_typedName = QStringLiteral("Other");
        pane.editButton->click();
        EXPECT_EQ(m_treeNames.last(), QStringLiteral("Copy Set_1"));
        EXPECT_EQ(names(pane), (QStringList{"Copy Set", "Other"}));
        selectRow(pane, 0);
        pane.editButton->click();
        EXPECT_EQ(names(pane), (QStringList{"Other", "Other_1"}));
        // Typing its own name again renames nothing.
        selectRow(pane, 1);
        m_typedName = QStringLiteral("Other_1");
        pane.editButton->click();
        EXPECT_EQ(names(pane), (QStringList{"Other", "Other_1"}));
        // A cancelled edit changes nothing.
        m_acceptTree = false;
        m_typedName = QStringLiteral("Gone");
        pane.editButton->click();
        EXPECT_EQ(names(pane), (QStringList{"Other", "Other_1"}));
        dialog.m_okButton->click();
    });
    EXPECT_TRUE(QFile::exists(fileOf(QStringLiteral("Other_1"))));
    EXPECT_FALSE(QFile::exists(fileOf(QStringLiteral("Copy Set"))));
}

} // namespace
