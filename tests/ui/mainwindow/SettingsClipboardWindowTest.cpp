// The settings clipboard and the copy sets through the real main window:
// its Edit actions copy the hot version's settings and paste them onto the
// selected or active versions of a real catalog as one undoable step (rows
// read back with the plain SQLite C API), copying needs a hot version, and
// a copy set's shortcut bound on the window copies its selection.
#include "../UserFolderFixture.h"

#include "SettingsTestSupport.h"

#include "commands/bulk/BulkSettingsChangedCmd.h"
#include "commands/selection/Commander.h"
#include "core/state/Globals.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "ui/frame/CopySetStartup.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/frame/TarvelMenuBar.h"
#include "ui/presets/CopySetData.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <QShortcut>

#include <memory>

namespace {

class SettingsClipboardWindowTest : public uitest::UserFolderFixture
{
protected:
    void SetUp() override
    {
        UserFolderFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_window = std::make_unique<TarvelMainWindow>();
        QApplication::clipboard()->clear();
    }
    void TearDown() override
    {
        Commander::instance()->setHotness(VersionPtr());
        m_window.reset();
        TarvelMainWindow::installHooks({});
        UserFolderFixture::TearDown();
    }
    void select(const QList<DbID>& versions, const QList<DbID>& active = {})
    {
        m_selection.beginChange();
        m_selection.setList({});
        m_selection.endChange();
        m_selection.beginChange();
        for (const DbID& id : versions) {
            SelectionRecord record(HID(id.catalog(), ++m_handle), DbID(id.catalog(), 1), id);
            record.flags = SelectionRecord::Visible | (active.contains(id) ? quint32(SelectionRecord::Active) : 0u);
            m_selection.addItem(record);
        }
        m_selection.endChange();
    }
    void edit(const Version& version, double exposure)
    {
        QList<DbID> one{version->id()};
        std::unique_ptr<Settings> change = commandstest::baseChange({{QStringLiteral("exposureval"), exposure}});
        ASSERT_TRUE(Commander::instance()->push(new BulkSettingsChangedCmd(one, change.get(), QStringLiteral("Edit"), QString())));
    }
    double exposureOf(const Version& version) const
    {
        return optionOf(version->id(), QStringLiteral("exposureval")).toDouble();
    }

    std::unique_ptr<TarvelMainWindow> m_window;
    quint64 m_handle = 0;
};

TEST_F(SettingsClipboardWindowTest, EditMenuCopiesAndPastesAsOneStep)
{
    const Version a = liveVersion(QStringLiteral("a.jpg"));
    const Version b = liveVersion(QStringLiteral("b.jpg"));
    const Version c = liveVersion(QStringLiteral("c.jpg"));
    edit(a, 1.75);
    TarvelMenuBar* menu = m_window->tarvelMenuBar();
    EXPECT_FALSE(menu->copySettingsAction()->isEnabled()) << "nothing to copy from";
    EXPECT_FALSE(menu->copySelectiveSettingsAction()->isEnabled());

    Commander::instance()->setHotness(a);
    ASSERT_TRUE(menu->copySettingsAction()->isEnabled());
    EXPECT_TRUE(menu->copySelectiveSettingsAction()->isEnabled());
    menu->copySettingsAction()->trigger();
    EXPECT_TRUE(Commander::instance()->clipboardContainsSettings());

    select({b->id(), c->id()}, {b->id()});
    const int steps = Commander::instance()->index();
    menu->pasteSettingsAction()->trigger();
    EXPECT_EQ(Commander::instance()->index(), steps + 1);
    EXPECT_EQ(Commander::instance()->undoText(), "Paste Image Settings");
    EXPECT_DOUBLE_EQ(exposureOf(b), 1.75);
    EXPECT_DOUBLE_EQ(exposureOf(c), 1.75);
    Commander::instance()->undo();
    EXPECT_NE(exposureOf(b), 1.75);
    EXPECT_NE(exposureOf(c), 1.75);

    // Paste to Active Version: the active one only.
    menu->pasteToActiveVersionAction()->trigger();
    EXPECT_DOUBLE_EQ(exposureOf(b), 1.75);
    EXPECT_NE(exposureOf(c), 1.75);
}

// Ctrl+C is the copy of settings, but not where the user types: a text
// field with the focus copies its text.
TEST_F(SettingsClipboardWindowTest, CtrlCInATextFieldCopiesItsText)
{
    const Version a = liveVersion(QStringLiteral("a.jpg"));
    Commander::instance()->setHotness(a);
    ASSERT_TRUE(m_window->tarvelMenuBar()->copySettingsAction()->isEnabled());
    auto* field = new QLineEdit(QStringLiteral("Lyon, France"), m_window.get());
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    QApplication::setActiveWindow(m_window.get());
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "Lyon, France");
    EXPECT_FALSE(Commander::instance()->clipboardContainsSettings());

    // Elsewhere in the window the same key copies the settings.
    m_window->setFocus();
    field->clearFocus();
    QTest::keyClick(m_window.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(Commander::instance()->clipboardContainsSettings());
}

TEST_F(SettingsClipboardWindowTest, ACopySetShortcutOnTheWindowCopiesItsSelection)
{
    const Version a = liveVersion(QStringLiteral("a.jpg"));
    edit(a, 0.5);
    {
        QList<DbID> one{a->id()};
        std::unique_ptr<Settings> change = commandstest::baseChange({{QStringLiteral("whitetype"), 3}});
        ASSERT_TRUE(Commander::instance()->push(new BulkSettingsChangedCmd(one, change.get(), QStringLiteral("Edit"), QString())));
    }
    initCopySetDataController(m_window.get());
    CopySetDataController* controller = globals->copySetDataController;
    ASSERT_NE(controller, nullptr);
    auto* warm = new CopySetData;
    warm->name = QStringLiteral("Warm");
    warm->displayName = warm->name;
    warm->hotkey = QKeySequence(QStringLiteral("Ctrl+Alt+W"));
    auto* selection = new Settings(true);
    selection->layerByID(0)->options->copyOption(selection->layerByID(0)->options, 38, 0);
    warm->setSettings(selection);
    QList<CopySetData*> list{warm};
    controller->addList(&list);
    EXPECT_TRUE(QFileInfo::exists(CopySetDataController::copySetHome().toQString() + QStringLiteral("/Warm.xmp")))
        << "the folder is made with the first copy set";

    // The window knows the copy set's key now.
    QString owner;
    EXPECT_TRUE(m_window->hotkeyInUse(QKeySequence(QStringLiteral("Ctrl+Alt+W")), owner));
    EXPECT_EQ(owner, "CopySet|Warm");
    QShortcut* bound = nullptr;
    for (QShortcut* shortcut : m_window->findChildren<QShortcut*>()) {
        if (shortcut->key() == QKeySequence(QStringLiteral("Ctrl+Alt+W")))
            bound = shortcut;
    }
    ASSERT_NE(bound, nullptr);

    Commander::instance()->setHotness(a);
    settingstest::MessageCapture capture;
    emit bound->activated();
    EXPECT_TRUE(capture.lines().join('\n').contains(QLatin1String("Copy Set: Warm")));
    std::unique_ptr<Settings> copied(Commander::instance()->copySettingsFromClipboard());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->layerByID(0)->options->getInt(QStringLiteral("whitetype")), 3);
    EXPECT_FALSE(copied->layerByID(0)->options->contains(QStringLiteral("exposureval"), 0));

    // The window takes the key away through the controller.
    m_window->setHotkeyForQueue(QStringLiteral("CopySet"), QStringLiteral("Warm"), QKeySequence());
    EXPECT_FALSE(m_window->hotkeyInUse(QKeySequence(QStringLiteral("Ctrl+Alt+W")), owner));
    EXPECT_TRUE(controller->getData(0)->hotkey.isEmpty());
}

} // namespace
