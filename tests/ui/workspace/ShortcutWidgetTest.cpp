#include "../UiTestSupport.h"

#include "common/TestSupport.h"

#include "core/state/FolderQueue.h"
#include "ui/dialogs/CWarningDialog.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/workspace/ShortcutSettingsModel.h"
#include "ui/workspace/ShortcutWidget.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>

#include <algorithm>
#include <memory>

namespace {

using uitest::UiFixture;

struct KeyStep
{
    bool press;
    int key;
    const char* text;
};

void sendKeys(QWidget* target, const QList<KeyStep>& steps)
{
    for (const KeyStep& step : steps) {
        QKeyEvent event(step.press ? QEvent::KeyPress : QEvent::KeyRelease, step.key, Qt::NoModifier,
                        QString::fromUtf8(step.text));
        QApplication::sendEvent(target, &event);
    }
}

TEST(ShortcutEditorTest, ChordsShowInPortableFormAndModifiersAlone)
{
    struct Case
    {
        QList<KeyStep> steps;
        const char* shown;
    };
    const QList<Case> cases = {
        {{{true, Qt::Key_Control, ""}, {true, Qt::Key_Shift, ""}, {true, Qt::Key_A, "A"}}, "Ctrl+Shift+A"},
        // Releasing afterwards keeps the chord.
        {{{true, Qt::Key_Control, ""},
          {true, Qt::Key_Shift, ""},
          {true, Qt::Key_A, "A"},
          {false, Qt::Key_A, "A"},
          {false, Qt::Key_Shift, ""},
          {false, Qt::Key_Control, ""}},
         "Ctrl+Shift+A"},
        {{{true, Qt::Key_Control, ""}, {true, Qt::Key_Alt, ""}}, "Ctrl+Alt+"},
        {{{true, Qt::Key_Control, ""}, {true, Qt::Key_Shift, ""}, {false, Qt::Key_Shift, ""},
          {false, Qt::Key_Control, ""}},
         ""},
        // Shift that makes a punctuation mark is in the mark.
        {{{true, Qt::Key_Shift, ""}, {true, Qt::Key_Colon, ":"}}, ":"},
        {{{true, Qt::Key_Shift, ""}, {true, Qt::Key_B, "B"}}, "Shift+B"},
        {{{true, Qt::Key_Shift, ""}, {true, Qt::Key_F5, ""}}, "Shift+F5"},
        // Meta is a key of its own, not a held modifier.
        {{{true, Qt::Key_Meta, ""}, {true, Qt::Key_X, "x"}}, "X"},
    };
    for (const Case& c : cases) {
        ShortcutSettingsEditor editor(nullptr, true);
        sendKeys(&editor, c.steps);
        EXPECT_EQ(editor.text(), QLatin1String(c.shown)) << c.shown;
    }
    // Without focus and without capturing, keys are a line edit's own.
    ShortcutSettingsEditor passive(nullptr, false);
    sendKeys(&passive, {{true, Qt::Key_Control, ""}, {true, Qt::Key_A, "a"}});
    EXPECT_NE(passive.text(), QStringLiteral("Ctrl+A"));
}

// A hotkey column of another model: counts what the delegate writes.
class CountingKeyModel : public QStandardItemModel
{
public:
    CountingKeyModel()
    {
        for (const char* name : {"Alpha", "Beta", "Gamma"}) {
            QList<QStandardItem*> row{new QStandardItem(QLatin1String(name)), new QStandardItem};
            appendRow(row);
        }
        item(0, 1)->setData(QVariant::fromValue(QKeySequence(QStringLiteral("Ctrl+1"))), Qt::UserRole);
        item(2, 1)->setData(QVariant::fromValue(QKeySequence(QStringLiteral("Ctrl+3"))), Qt::UserRole);
        item(0, 1)->setText(QStringLiteral("Ctrl+1"));
        item(2, 1)->setText(QStringLiteral("Ctrl+3"));
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (role == Qt::EditRole)
            writes << QStringLiteral("%1=%2").arg(index.row()).arg(value.toString());
        return true;
    }
    QStringList writes;
};

class ShortcutWidgetTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        globals->userHome = m_dir.path();
        globals->systemHome = m_dir.path();
        FolderQueue::setBookmarksFile(m_dir.filePath(QStringLiteral("folders.txt")));
        m_folder = new FolderQueue(QStringLiteral("Cards"), m_dir.path(), QKeySequence(QStringLiteral("Ctrl+Alt+1")));
        FolderQueue::bookmarks().append(m_folder);
        FolderQueue::saveBookmarks();
        m_window = std::make_unique<TarvelMainWindow>();
        // As the workspace does at start-up.
        m_window->currentShortcuts()->copyFrom(m_window->defaultShortcuts());
    }
    void TearDown() override
    {
        m_window.reset();
        FolderQueue::clearBookmarks();
        FolderQueue::setBookmarksFile(QString());
        UiFixture::TearDown();
    }
    static bool setKey(ShortcutSettingsModel* model, const QString& name, const char* key)
    {
        return model->setData(model->index(model->names().indexOf(name), 1), QString::fromLatin1(key), Qt::EditRole);
    }
    QKeySequence key(int id) { return m_window->action(id)->shortcut(); }
    QString folderFile()
    {
        QFile file(FolderQueue::bookmarksFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    bool folderShortcutInstalled()
    {
        QShortcut* shortcut = m_window->queueShortcuts().value(m_window->queueShortcutId(m_folder));
        return shortcut && shortcut->key() == m_folder->hotkey();
    }

    std::unique_ptr<TarvelMainWindow> m_window;
    FolderQueue* m_folder = nullptr;
};

TEST_F(ShortcutWidgetTest, TheDelegateWritesOnlyAChangedKeyToTheSourceRow)
{
    CountingKeyModel model;
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.sort(0, Qt::DescendingOrder); // Gamma, Beta, Alpha
    QTableView table;
    table.setModel(&proxy);
    ShortcutSettingsDelegate delegate;
    QWidget* made = delegate.createEditor(table.viewport(), QStyleOptionViewItem(), proxy.index(0, 1));
    auto* editor = qobject_cast<CShortcutWidget*>(made);
    ASSERT_TRUE(editor);
    EXPECT_FALSE(editor->hasAcceptButton()) << "a table view has no accept button";

    delegate.setEditorData(editor, proxy.index(0, 1));
    EXPECT_EQ(editor->text(), QKeySequence(QStringLiteral("Ctrl+3")).toString(QKeySequence::NativeText));
    delegate.setModelData(editor, &proxy, proxy.index(0, 1));
    EXPECT_TRUE(model.writes.isEmpty()) << "an unchanged key";
    editor->setText(QKeySequence(QStringLiteral("Ctrl+Shift+9")).toString(QKeySequence::NativeText));
    delegate.setModelData(editor, &proxy, proxy.index(0, 1));
    EXPECT_EQ(model.writes, QStringList{QStringLiteral("2=Ctrl+Shift+9")});
    editor->clear();
    delegate.setModelData(editor, &proxy, proxy.index(2, 1));
    EXPECT_EQ(model.writes.last(), QStringLiteral("0="));
    delete editor;

    // Inside a tree view the accept button writes and closes.
    QTreeView tree;
    tree.setModel(&proxy);
    tree.setItemDelegate(&delegate);
    tree.setCurrentIndex(proxy.index(1, 1));
    auto* treeEditor = qobject_cast<CShortcutWidget*>(
        delegate.createEditor(tree.viewport(), QStyleOptionViewItem(), proxy.index(1, 1)));
    ASSERT_TRUE(treeEditor);
    EXPECT_TRUE(treeEditor->hasAcceptButton());
    treeEditor->setText(QStringLiteral("F9"));
    treeEditor->acceptButton();
    EXPECT_EQ(model.writes.last(), QStringLiteral("1=F9"));
    delete treeEditor;
}

TEST_F(ShortcutWidgetTest, CancelGivesBackActionAndQueueKeysTakenOnThePage)
{
    auto page = std::make_unique<ShortcutWidget>();
    EXPECT_TRUE(QFile::exists(ShortcutWidget::backupPath()));
    const QKeySequence rename = key(9);
    const QKeySequence stack = key(10);
    m_runner.onExec = [](QDialog& dialog) { dialog.accept(); };
    // Replace the folder queue's key and an action's.
    ASSERT_TRUE(setKey(page->pageModel(), QStringLiteral("Rename Version"), "Ctrl+Alt+1"));
    ASSERT_TRUE(setKey(page->pageModel(), QStringLiteral("Remove Version"), "K"));
    EXPECT_TRUE(m_folder->hotkey().isEmpty());
    EXPECT_FALSE(folderFile().contains(QStringLiteral("Ctrl+Alt+1")));
    EXPECT_TRUE(key(10).isEmpty());
    EXPECT_EQ(key(9), QKeySequence(QStringLiteral("Ctrl+Alt+1")));

    page->cancelChanges();
    EXPECT_EQ(key(9), rename);
    EXPECT_EQ(key(10), stack);
    EXPECT_EQ(m_folder->hotkey(), QKeySequence(QStringLiteral("Ctrl+Alt+1")));
    EXPECT_TRUE(folderShortcutInstalled());
    EXPECT_TRUE(folderFile().contains(QStringLiteral("Ctrl+Alt+1")));
    EXPECT_FALSE(m_window->currentShortcuts()->isModified());

    page.reset();
    EXPECT_FALSE(QFile::exists(ShortcutWidget::backupPath())) << "the backup goes with the page";
}

TEST_F(ShortcutWidgetTest, ApplyKeepsWhatThePageTook)
{
    auto page = std::make_unique<ShortcutWidget>();
    m_runner.onExec = [](QDialog& dialog) { dialog.accept(); };
    ASSERT_TRUE(setKey(page->pageModel(), QStringLiteral("Rename Version"), "Ctrl+Alt+1"));
    page->saveSettings();
    // A later cancel of the same page has no queue key left to give back.
    page->cancelChanges();
    EXPECT_TRUE(m_folder->hotkey().isEmpty());
    EXPECT_FALSE(folderShortcutInstalled());
}

TEST_F(ShortcutWidgetTest, DefaultAndApplyWriteTheDefaultsButLeaveTheLiveKeys)
{
    const QKeySequence renameDefault = key(9);
    ASSERT_EQ(m_window->currentShortcuts()->setKeyforAction(QStringLiteral("Rename Version"),
                                                            QKeySequence(QStringLiteral("Ctrl+Alt+F2"))),
              0);
    ShortcutWidget page;
    page.on_defaultButton_clicked();
    page.saveSettings();
    EXPECT_EQ(key(9), QKeySequence(QStringLiteral("Ctrl+Alt+F2")));
    EXPECT_TRUE(m_window->currentShortcuts()->isModified());
    // The next start reads the defaults.
    ShortcutSettingsModel reread;
    reread.copyFrom(m_window->defaultShortcuts());
    m_window->action(9)->setShortcut(QKeySequence());
    reread.readKeys();
    EXPECT_EQ(key(9), renameDefault);
}

TEST_F(ShortcutWidgetTest, ShowingThePageAgainShowsTheCurrentKeys)
{
    ShortcutWidget page;
    page.show();
    ShortcutSettingsModel* model = page.pageModel();
    const int row = model->names().indexOf(QStringLiteral("Rename Version"));
    const QKeySequence before = model->data(model->index(row, 1), Qt::UserRole).value<QKeySequence>();
    ASSERT_TRUE(setKey(model, QStringLiteral("Rename Version"), "Ctrl+Alt+F3"));
    page.hide();
    page.show();
    EXPECT_EQ(model->data(model->index(row, 1), Qt::UserRole).value<QKeySequence>(), before);
    EXPECT_EQ(key(9), QKeySequence(QStringLiteral("Ctrl+Alt+F3"))) << "the action keeps its new key";
    // The table is the sorted page model.
    EXPECT_EQ(page.shortcutSettingsView->model(), page.proxy());
    EXPECT_EQ(page.proxy()->sourceModel(), model);
}

TEST_F(ShortcutWidgetTest, SaveAndLoadGoThroughTheChosenFiles)
{
    ShortcutWidget page;
    const QString path = m_dir.filePath(QStringLiteral("mine.xml"));
    m_runner.saveAnswer = path;
    ASSERT_TRUE(setKey(page.pageModel(), QStringLiteral("Rename Version"), "Ctrl+Alt+F4"));
    page.on_saveButton_clicked();
    EXPECT_EQ(m_runner.fileFilter, QStringLiteral("XML files (*.xml)"));
    ASSERT_TRUE(QFile::exists(path));
    ASSERT_TRUE(setKey(page.pageModel(), QStringLiteral("Rename Version"), "Ctrl+Alt+F5"));
    m_runner.fileAnswer = path;
    page.on_loadButton_clicked();
    EXPECT_EQ(key(9), QKeySequence(QStringLiteral("Ctrl+Alt+F4")));
    EXPECT_EQ(m_runner.fileCaption, QStringLiteral("Open Shortcuts file"));
    // A cancelled chooser does nothing.
    m_runner.fileAnswer.clear();
    ASSERT_TRUE(setKey(page.pageModel(), QStringLiteral("Rename Version"), "Ctrl+Alt+F6"));
    page.on_loadButton_clicked();
    EXPECT_EQ(key(9), QKeySequence(QStringLiteral("Ctrl+Alt+F6")));
}

TEST_F(ShortcutWidgetTest, PreferencesOpenTheKeyboardPage)
{
    const QKeySequence rename = key(9);
    bool sawPage = false;
    m_runner.onExec = [&](QDialog& dialog) {
        auto* page = dialog.findChild<ShortcutWidget*>();
        sawPage = page != nullptr;
        if (!page || dialog.objectName() != QLatin1String("PreferencesDialog")) {
            dialog.accept();
            return;
        }
        dialog.show();
        page->shortcutSettingsView->setFocus();
        QApplication::processEvents();
        uitest::saveScreenshot(dialog, QStringLiteral("preferences-keyboard"));
        ASSERT_TRUE(setKey(page->pageModel(), QStringLiteral("Rename Version"), "Ctrl+Alt+F7"));
        dialog.reject();
    };
    m_window->action(TarvelMainWindow::PreferencesAction)->trigger();
    EXPECT_TRUE(sawPage);
    EXPECT_EQ(key(9), rename) << "cancelled";
}

// The page with a key cell open and the replace question, for a person to
// look at.
TEST_F(ShortcutWidgetTest, ScreenshotsOfEditingAndReplacing)
{
    globals->systemHome = testsupport::sourceDir() + QStringLiteral("/resources");
    ShortcutWidget page;
    page.resize(460, 440);
    page.show();
    QTreeView* view = page.shortcutSettingsView;
    const int row = page.pageModel()->names().indexOf(QStringLiteral("Rename Version"));
    const QModelIndex cell = page.proxy()->mapFromSource(page.pageModel()->index(row, 1));
    view->scrollTo(cell);
    view->setCurrentIndex(cell);
    view->edit(cell);
    QApplication::processEvents();
    auto* editor = view->findChild<CShortcutWidget*>();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->hasAcceptButton());
    editor->setText(QStringLiteral("K"));
    QApplication::processEvents();
    uitest::saveScreenshot(page, QStringLiteral("keyboard-page-editing"));

    QString question;
    m_runner.onExec = [&](QDialog& dialog) {
        question = dialog.windowTitle();
        dialog.show();
        QApplication::processEvents();
        uitest::saveScreenshot(dialog, QStringLiteral("keyboard-replace-question"));
        dialog.reject();
    };
    editor->acceptButton();
    EXPECT_EQ(question, QStringLiteral("Replace existing shortcut?"));
    EXPECT_EQ(key(10), QKeySequence(QStringLiteral("K"))) << "declined: the holder keeps it";
    EXPECT_NE(key(9), QKeySequence(QStringLiteral("K")));
}

} // namespace

namespace {

// Seeded random assignments of keys to actions, folder queues and a copy
// set, outside the Keyboard page and in page sessions ended by cancel or
// apply: after every step no key has two holders, and each queue's key,
// its shortcut and folders.txt agree.
class HotkeyRandomTest : public ShortcutWidgetTest
{
protected:
    void SetUp() override
    {
        ShortcutWidgetTest::SetUp();
        for (const char* name : {"Trips", "Family"})
            FolderQueue::bookmarks().append(new FolderQueue(QLatin1String(name), m_dir.filePath(QLatin1String(name))));
        FolderQueue::saveBookmarks();
        TarvelMainWindow::Hooks hooks;
        hooks.copySetHotkeyInUse = [this](const QKeySequence& key, QString& holder) {
            if (key.isEmpty() || key != m_copySetKey)
                return false;
            holder = QStringLiteral("CopySet|Portrait");
            return true;
        };
        hooks.copySetNameForHotkey = [this](const QKeySequence& key) {
            return !key.isEmpty() && key == m_copySetKey ? QStringLiteral("CopySet|Portrait") : QString();
        };
        hooks.setHotkeyForCopySet = [this](const QString&, const QKeySequence& key) { m_copySetKey = key; };
        hooks.copySetHotkey = [this](const QString&) { return m_copySetKey; };
        TarvelMainWindow::installHooks(hooks);
        // A window made after the hooks, with the queues' shortcuts.
        m_window = std::make_unique<TarvelMainWindow>();
        m_window->currentShortcuts()->copyFrom(m_window->defaultShortcuts());
    }
    void TearDown() override
    {
        m_window.reset();
        TarvelMainWindow::installHooks({});
        ShortcutWidgetTest::TearDown();
    }
    // Every holder of every key, as "key=holder".
    QString violations()
    {
        QMap<QString, QStringList> holders;
        ShortcutSettingsModel* current = m_window->currentShortcuts();
        for (const QString& name : current->names()) {
            QAction* action = current->getAction(name);
            if (action && !action->shortcut().isEmpty())
                holders[action->shortcut().toString()] << name;
        }
        for (FolderQueue* each : FolderQueue::bookmarks()) {
            if (!each->hotkey().isEmpty())
                holders[each->hotkey().toString()] << each->name();
        }
        if (!m_copySetKey.isEmpty())
            holders[m_copySetKey.toString()] << QStringLiteral("copy set");
        QStringList problems;
        for (auto it = holders.cbegin(); it != holders.cend(); ++it) {
            if (it.value().size() > 1)
                problems << it.key() + QLatin1Char('=') + it.value().join(QLatin1Char(','));
        }
        // Queue, shortcut and file agree.
        QList<QKeySequence> memory;
        for (FolderQueue* each : FolderQueue::bookmarks()) {
            memory << each->hotkey();
            QShortcut* shortcut = m_window->queueShortcuts().value(m_window->queueShortcutId(each));
            const QKeySequence installed = shortcut ? shortcut->key() : QKeySequence();
            if (installed != each->hotkey())
                problems << each->name() + QStringLiteral(" shortcut ") + installed.toString();
        }
        if (m_window->queueShortcuts().size() != int(std::count_if(memory.cbegin(), memory.cend(),
                                                                    [](const QKeySequence& k) { return !k.isEmpty(); })))
            problems << QStringLiteral("stray shortcuts");
        QList<FolderQueue*> kept;
        kept.swap(FolderQueue::bookmarks());
        FolderQueue::loadBookmarks();
        for (int i = 0; i < FolderQueue::bookmarks().size() && i < memory.size(); ++i) {
            if (FolderQueue::bookmarks().at(i)->hotkey() != memory.at(i))
                problems << QStringLiteral("file of queue %1").arg(i);
        }
        FolderQueue::clearBookmarks();
        FolderQueue::bookmarks().swap(kept);
        return problems.join(QLatin1Char(' '));
    }

    QKeySequence m_copySetKey;
};

TEST_F(HotkeyRandomTest, NoKeyHasTwoHoldersAndQueuesAgreeWithTheirFiles)
{
    const QStringList keys = {"Ctrl+Alt+1", "Ctrl+Alt+2", "Ctrl+Alt+3", "K", "F2", ""};
    const QStringList actions = {"Stack", "Rename Version", "Remove Version", "History"};
    QRandomGenerator random(20261219);
    auto pick = [&](const QStringList& list) { return list.at(int(random.bounded(quint32(list.size())))); };
    ASSERT_EQ(violations(), QString());
    for (int step = 0; step < 120; ++step) {
        if (random.bounded(3u) != 0) {
            // Outside the page: a queue's or the copy set's key.
            const QKeySequence key(pick(keys));
            if (random.bounded(4u) == 0) {
                QString holder;
                if (!m_window->hotkeyInUse(key, holder))
                    m_window->setHotkeyForQueue(QStringLiteral("CopySet"), QStringLiteral("Portrait"), key);
            } else {
                FolderQueue* queue = FolderQueue::bookmarks().at(int(random.bounded(3u)));
                m_window->setQueueHotkey(key, queue, false);
            }
        } else {
            // A page session of a few edits, each replace answered at random.
            auto page = std::make_unique<ShortcutWidget>();
            const int edits = 1 + int(random.bounded(4u));
            for (int e = 0; e < edits; ++e) {
                const bool replace = random.bounded(2u) == 0;
                m_runner.onExec = [replace](QDialog& dialog) { dialog.done(replace ? QDialog::Accepted : QDialog::Rejected); };
                setKey(page->pageModel(), pick(actions), pick(keys).toLatin1().constData());
                ASSERT_EQ(violations(), QString()) << "step " << step << " edit " << e;
            }
            if (random.bounded(2u) == 0)
                page->cancelChanges();
            else
                page->saveSettings();
        }
        ASSERT_EQ(violations(), QString()) << "step " << step;
    }
}

} // namespace
