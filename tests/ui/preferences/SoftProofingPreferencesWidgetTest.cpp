#include "../UiTestSupport.h"

#include "color/SoftProofingData.h"
#include "core/state/UserPrompt.h"
#include "ui/dialogs/CWarningDialog.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/preferences/PreferencesDialog.h"
#include "ui/preferences/SoftProofingPreferencesWidget.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace {

const QString kProofSrgb = QStringLiteral("/usr/share/color/icc/colord/sRGB.icc");
const QString kProofAdobe = QStringLiteral("/usr/share/color/icc/colord/AdobeRGB1998.icc");
const QString kProofGray = QStringLiteral("/usr/share/color/icc/Gray.icc");

class SoftProofPanePrompt : public UserPrompt
{
public:
    SoftProofPanePrompt() { install(this); }
    ~SoftProofPanePrompt() override { install(nullptr); }
    void inform(Severity, const QString& title, const QString& text) override { messages << title + ": " + text; }
    bool confirm(const QString&, const QString&) override { return false; }
    bool chooseFolders(QString&, QString&) override { return false; }
    QStringList messages;
};

class SoftProofingPreferencesTest : public uitest::UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        for (const QString& file : {kProofSrgb, kProofAdobe, kProofGray})
            if (!QFile::exists(file))
                GTEST_SKIP() << "colord-data and icc-profiles-free are not installed";
        globals->userHome = m_dir.path();
        globals->systemHome = m_dir.path();
        initSoftProofingDataController();
        ASSERT_TRUE(globals->softProofingDataController);
        m_window = std::make_unique<TarvelMainWindow>();
    }
    void TearDown() override
    {
        m_window.reset();
        UiFixture::TearDown();
    }
    void storeList(const QStringList& paths)
    {
        QList<SoftProofingData*> list;
        for (const QString& path : paths)
            list << new SoftProofingData(path);
        ASSERT_TRUE(globals->softProofingDataController->addData(&list));
    }
    // Opens File > Preferences... on the Soft Proofing row and runs `step`.
    void openPane(const std::function<void(PreferencesDialog&, SoftProofingPreferencesWidget&)>& step)
    {
        int opened = 0;
        m_runner.onExec = [&](QDialog& dialog) {
            auto* preferences = qobject_cast<PreferencesDialog*>(&dialog);
            ASSERT_TRUE(preferences);
            ++opened;
            m_runner.onExec = [this](QDialog& inner) {
                m_warnings << inner.findChildren<QLabel*>().size();
                for (QLabel* label : inner.findChildren<QLabel*>())
                    m_warningText += label->text() + QLatin1Char('|');
            };
            preferences->setCurrentPane(PreferencesDialog::ePaneSoftProofing);
            ASSERT_TRUE(preferences->softProofingPane());
            ASSERT_EQ(preferences->m_widgetStack->currentWidget(), preferences->softProofingPane());
            step(*preferences, *preferences->softProofingPane());
        };
        m_window->action(TarvelMainWindow::PreferencesAction)->trigger();
        m_runner.onExec = nullptr;
        EXPECT_EQ(opened, 1);
    }
    static QStringList rows(const SoftProofingPreferencesWidget& pane)
    {
        QStringList out;
        for (int i = 0; i < pane.m_formatList->topLevelItemCount(); ++i)
            out << pane.m_formatList->topLevelItem(i)->text(0);
        return out;
    }
    static void select(SoftProofingPreferencesWidget& pane, int index)
    {
        pane.m_formatList->clearSelection();
        pane.m_formatList->topLevelItem(index)->setSelected(true);
    }
    QByteArray listFile() const
    {
        QFile file(SoftProofingDataController::listFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::unique_ptr<TarvelMainWindow> m_window;
    QList<int> m_warnings;
    QString m_warningText;
};

TEST_F(SoftProofingPreferencesTest, AddRefuseRemoveAndApplyReplaceTheControllersList)
{
    storeList({kProofSrgb});
    globals->setSoftProofingProfile(BString(kProofSrgb));
    globals->setUseSoftProofing(true);
    openPane([&](PreferencesDialog& dialog, SoftProofingPreferencesWidget& pane) {
        EXPECT_EQ(rows(pane), QStringList{kProofSrgb});
        EXPECT_TRUE(pane.m_removeButton->isEnabled());

        // Added files go to the top, unselected; the same file may come twice.
        m_runner.fileAnswer = kProofAdobe;
        pane.m_addButton->click();
        EXPECT_EQ(m_runner.fileCaption, QStringLiteral("Select a color profile to add to the soft proofing list"));
        EXPECT_EQ(m_runner.fileStart, m_dir.path() + QStringLiteral("/Profiles/"));
        EXPECT_EQ(m_runner.fileFilter, QStringLiteral("Color Profiles (*.icc *.icm)"));
        pane.m_addButton->click();
        EXPECT_EQ(rows(pane), (QStringList{kProofAdobe, kProofAdobe, kProofSrgb}));
        EXPECT_EQ(pane.m_formatList->selectedItems().size(), 1);

        // A grey profile is refused with the message; a cancelled choice does nothing.
        m_runner.fileAnswer = kProofGray;
        pane.m_addButton->click();
        ASSERT_EQ(m_warnings.size(), 1);
        EXPECT_TRUE(m_warningText.contains(QStringLiteral("Not a valid output profile."))) << m_warningText.toStdString();
        EXPECT_TRUE(m_warningText.contains(QStringLiteral("only supports RGB color profiles."))) << m_warningText.toStdString();
        m_runner.fileAnswer.clear();
        pane.m_addButton->click();
        EXPECT_EQ(rows(pane).size(), 3);

        // Nothing reaches the controller before Apply.
        EXPECT_EQ(globals->softProofingDataController->profileList().size(), 1);

        // Removing the chosen profile and applying switches soft proofing off.
        select(pane, 2);
        pane.m_removeButton->click();
        EXPECT_FALSE(pane.m_removeButton->isEnabled());
        dialog.m_applyButton->click();
        EXPECT_FALSE(pane.changed());
        dialog.show();
        QApplication::processEvents();
        uitest::saveScreenshot(dialog, QStringLiteral("preferences-soft-proofing"));
        dialog.m_okButton->click();
    });
    SoftProofingDataController* controller = globals->softProofingDataController;
    ASSERT_EQ(controller->count(), 2);
    EXPECT_EQ(controller->getData(0)->profileFullPath(), kProofAdobe);
    EXPECT_EQ(controller->getData(1)->profileFullPath(), kProofAdobe);
    EXPECT_FALSE(globals->useSoftProofing);
    EXPECT_TRUE(globals->softProofingProfile.toQString().isEmpty());
    EXPECT_FALSE(prefs().value(QStringLiteral("/Preferences/Display/useSoftProofing")).toBool());
    EXPECT_TRUE(prefs().value(QStringLiteral("/Preferences/Display/softProofingProfile")).toString().isEmpty());
    // The file holds what the controller holds: a fresh load reads both back.
    ASSERT_TRUE(controller->load());
    EXPECT_EQ(controller->count(), 2);
}

TEST_F(SoftProofingPreferencesTest, UnchangedListOrNoSelectionLeaveTheFileAndTheChoice)
{
    storeList({kProofSrgb, kProofAdobe});
    globals->setSoftProofingProfile(BString(kProofAdobe));
    globals->setUseSoftProofing(true);
    // A marker the controller would never write shows whether the file was rewritten.
    const QByteArray marked = listFile() + "<!-- untouched -->";
    {
        QFile file(SoftProofingDataController::listFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(marked);
    }
    openPane([&](PreferencesDialog& dialog, SoftProofingPreferencesWidget& pane) {
        pane.m_formatList->clearSelection();
        pane.removeSoftProofProfile();
        EXPECT_FALSE(pane.changed());
        EXPECT_EQ(rows(pane).size(), 2);
        dialog.m_okButton->click();
    });
    EXPECT_EQ(listFile(), marked);
    EXPECT_TRUE(globals->useSoftProofing);
    EXPECT_EQ(globals->softProofingProfile.toQString(), kProofAdobe);
}

TEST_F(SoftProofingPreferencesTest, RemovingEveryProfileSwitchesProofingOffAndAFailedWriteIsShown)
{
    SoftProofPanePrompt prompt;
    storeList({kProofSrgb, kProofAdobe});
    globals->setSoftProofingProfile(BString(kProofAdobe));
    globals->setUseSoftProofing(true);
    // A folder where the list file goes: the write fails.
    ASSERT_TRUE(QFile::remove(SoftProofingDataController::listFile()));
    ASSERT_TRUE(QDir().mkpath(SoftProofingDataController::listFile()));
    openPane([&](PreferencesDialog& dialog, SoftProofingPreferencesWidget& pane) {
        // One row at a time: the list selects a single row.
        while (pane.m_formatList->topLevelItemCount() > 0) {
            select(pane, 0);
            pane.m_removeButton->click();
        }
        EXPECT_TRUE(rows(pane).isEmpty());
        dialog.m_applyButton->click();
        ASSERT_EQ(prompt.messages.size(), 1);
        EXPECT_TRUE(prompt.messages.first().contains(SoftProofingDataController::listFile()))
            << prompt.messages.first().toStdString();
        EXPECT_TRUE(pane.changed());
        EXPECT_FALSE(globals->useSoftProofing);
        EXPECT_TRUE(globals->softProofingProfile.toQString().isEmpty());

        ASSERT_TRUE(QDir(SoftProofingDataController::listFile()).removeRecursively());
        dialog.m_applyButton->click();
        EXPECT_EQ(prompt.messages.size(), 1);
        EXPECT_FALSE(pane.changed());
        EXPECT_TRUE(QFileInfo(SoftProofingDataController::listFile()).isFile());
        dialog.reject();
    });
    EXPECT_EQ(globals->softProofingDataController->count(), 0);
}

} // namespace
