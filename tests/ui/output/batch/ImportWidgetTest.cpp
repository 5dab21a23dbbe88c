// The import page of a copy output, hosted in the settings dialog's tab:
// the catalog location chosen in the catalog chooser (a folder of a second
// catalog: its identifier, id and location, also kept in the preferences),
// a cancelled choice, the "Prompt" rules and the keywords' normal form.
#include "../../workspace/CatalogTreeFixture.h"

#include "options/StandardMetadata.h"
#include "ui/output/pages/SettingsBase.h"
#include "ui/output/batch/SettingsDialog.h"
#include "ui/frame/DBDialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

namespace {

class ImportWidgetTest : public uitest::CatalogTreeFixture
{
protected:
    template <class T> static T* child(QWidget& dialog, const char* name)
    {
        T* found = dialog.findChild<T*>(QLatin1String(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    static QString shownTip(const QTabWidget& tabs)
    {
        QTextDocument document;
        document.setHtml(tabs.tabToolTip(0));
        return document.toPlainText();
    }
    QVariant pref(const char* key) const
    {
        return globals->settings.value(QStringLiteral("/Dialogs/CopyOutput/") + QLatin1String(key));
    }
};

TEST_F(ImportWidgetTest, TheChosenFolderOfASecondCatalogIsStoredWhole)
{
    QTabWidget tabs;
    auto* dialog = new SettingsDialog(OutputFormat::eCopy, &tabs);
    tabs.addTab(dialog, QString());
    dialog->DoAdd();
    child<QCheckBox>(*dialog, "importCheckBox")->setChecked(true);
    auto* prompt = child<QCheckBox>(*dialog, "askForLibrary");
    prompt->setChecked(false);
    auto* browse = child<QPushButton>(*dialog, "locationButton");
    ASSERT_TRUE(browse->isEnabled());

    // Cancelled: nothing changes, not even the preferences.
    QStringList titles;
    m_runner.onExec = [this, &titles](QDialog& shown) {
        titles << shown.windowTitle();
        auto* picker = qobject_cast<DBDialog*>(&shown);
        ASSERT_TRUE(picker);
        picker->view()->openToID(DbID(m_second, 1), 1);
    };
    browse->click();
    EXPECT_EQ(child<QLabel>(*dialog, "locationLabel")->text(), QString());
    EXPECT_FALSE(pref("LibraryLoc").isValid());

    DbID openedAt;
    m_runner.onExec = [this, &openedAt, &titles](QDialog& shown) {
        titles << shown.windowTitle();
        auto* picker = qobject_cast<DBDialog*>(&shown);
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->windowModality(), Qt::WindowModal);
        openedAt = picker->view()->selectedID();
        picker->view()->openToID(m_day, 1);
        uitest::saveScreenshot(*picker, QStringLiteral("output-settings-import-chooser"));
        picker->accept();
    };
    browse->click();
    const QString location = QLatin1Char('/') + catalogName(m_second) + QStringLiteral("/Trip/Day 1");
    EXPECT_EQ(child<QLabel>(*dialog, "locationLabel")->text(), location);
    EXPECT_EQ(openedAt, DbID());
    const QString guid = DbManager::instance()->spec(m_second).guid.toString();
    EXPECT_EQ(pref("LibraryUuid").toString(), guid);
    EXPECT_EQ(pref("LibraryID").toULongLong(), m_day.row());
    EXPECT_EQ(pref("LibraryLoc").toString(), location);
    EXPECT_EQ(tabs.tabText(0), QStringLiteral("Copy and Import"));
    EXPECT_TRUE(shownTip(tabs).startsWith(QStringLiteral("Copy Files\nImport into: ") + location))
        << shownTip(tabs).toStdString();

    // The keywords are stored in their normal form; the box keeps the text.
    const QString typed = QStringLiteral(" Trip ;  Day 1 ,, Beach ");
    child<QTextEdit>(*dialog, "keywordEdit")->setPlainText(typed);
    CopyOutputFormat saved;
    dialog->SaveConfig(&saved);
    EXPECT_TRUE(saved.importAfterCopy);
    EXPECT_FALSE(saved.promptForLibrary);
    EXPECT_EQ(saved.importSettings.LibraryUuid, guid);
    EXPECT_EQ(saved.importSettings.LibraryID, m_day.row());
    EXPECT_EQ(saved.importSettings.LibraryLoc, location);
    EXPECT_EQ(saved.importSettings.KeywordList, trimKeywordList(typed));
    EXPECT_NE(saved.importSettings.KeywordList, typed);
    EXPECT_EQ(child<QTextEdit>(*dialog, "keywordEdit")->toPlainText(), typed);
    tabs.resize(900, 420);
    tabs.show();
    QCoreApplication::processEvents();
    auto* list = child<QListView>(*dialog, "listView");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualRect(list->model()->index(1, 0)).center());
    EXPECT_TRUE(dialog->page(1)->isVisible());
    uitest::saveScreenshot(tabs, QStringLiteral("output-settings-import-page"));

    // Loaded into another dialog, the chooser opens at the stored folder;
    // the fields the page does not show pass through.
    saved.importSettings.JobName = QStringLiteral("job");
    saved.importSettings.MoveCopy = 2;
    QTabWidget otherTabs;
    auto* loaded = new SettingsDialog(OutputFormat::eCopy, &otherTabs);
    otherTabs.addTab(loaded, QString());
    loaded->SetConfig(&saved);
    EXPECT_EQ(child<QLabel>(*loaded, "locationLabel")->text(), location);
    EXPECT_TRUE(loaded->page(2)->isEnabled());
    m_runner.onExec = [&openedAt](QDialog& shown) {
        openedAt = static_cast<DBDialog&>(shown).view()->selectedID();
    };
    child<QPushButton>(*loaded, "locationButton")->click();
    EXPECT_EQ(openedAt, m_day);
    CopyOutputFormat again;
    loaded->SaveConfig(&again);
    EXPECT_EQ(again.importSettings, saved.importSettings);
    const QString title = QStringLiteral("Choose Library import location");
    EXPECT_EQ(titles, QStringList({title, title}));
}

TEST_F(ImportWidgetTest, AnEmptyLocationOrNoCatalogPrompts)
{
    CopyOutputFormat stored;
    stored.importAfterCopy = true;
    stored.promptForLibrary = false;
    stored.importSettings.LibraryLoc = QString();
    QTabWidget tabs;
    auto* dialog = new SettingsDialog(OutputFormat::eCopy, &tabs);
    tabs.addTab(dialog, QString());
    dialog->SetConfig(&stored);
    EXPECT_EQ(child<QLabel>(*dialog, "locationLabel")->text(), QStringLiteral("<Ask>"));
    EXPECT_TRUE(child<QCheckBox>(*dialog, "askForLibrary")->isChecked());
    EXPECT_FALSE(child<QPushButton>(*dialog, "locationButton")->isEnabled());

    // With no catalog mounted, importing always prompts and a stored
    // location is not offered.
    for (DbIndex catalog : m_mounted)
        DbManager::instance()->unmount(catalog);
    QTabWidget bare;
    auto* none = new SettingsDialog(OutputFormat::eCopy, &bare);
    bare.addTab(none, QString());
    stored.importAfterCopy = false;
    stored.importSettings.LibraryLoc = QStringLiteral("/Somewhere");
    none->SetConfig(&stored);
    EXPECT_EQ(child<QLabel>(*none, "locationLabel")->text(), QStringLiteral("<Ask>"));
    auto* prompt = child<QCheckBox>(*none, "askForLibrary");
    prompt->setChecked(false);
    child<QCheckBox>(*none, "importCheckBox")->setChecked(true);
    EXPECT_TRUE(prompt->isChecked());
}

} // namespace
