// The keyword item model and completer: the tree as rows and columns, drags
// as property-scribe documents, drops turned into commands, the private
// tick, shortcuts taken from their holders after asking, and path
// completion.
#include "keywords/KeywordFixture.h"

#include "common/HostileXml.h"
#include "commands/selection/Commander.h"
#include "core/scribe/CKeyword.h"
#include "core/scribe/CXMLVurivodiDiziru.h"
#include "core/state/Globals.h"
#include "core/state/FolderQueue.h"
#include "ui/keywords/CKeywordCompleter.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/workspace/ShortcutSettingsModel.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringListModel>

#include <memory>

using namespace keywordtest;

namespace {

class KeywordModelTest : public KeywordFixture
{
protected:
    void TearDown() override
    {
        FolderQueue::clearBookmarks();
        FolderQueue::setBookmarksFile(QString());
        KeywordFixture::TearDown();
    }
    CKeywordsController& animals()
    {
        writeKeywordFile([](CKeyword* root) {
            CKeyword* animals = add(root, QStringLiteral("Animals"));
            CKeyword* dogs = add(animals, QStringLiteral("Dogs"), "Ctrl+Alt+D");
            add(dogs, QStringLiteral("Terrier"));
            add(animals, QStringLiteral("Cats"), "", true);
            add(root, QStringLiteral("Sky"));
        });
        return open();
    }
    CKeywordModel& model() { return *view().keywordModel(); }
    QModelIndex indexOf(const char* path, int column = 0)
    {
        const QModelIndex index = model().createModelIndex(controller().findKeyword(QString::fromUtf8(path)));
        return index.sibling(index.row(), column);
    }
    std::unique_ptr<QMimeData> drag(const QList<const char*>& paths)
    {
        QModelIndexList indexes;
        for (const char* path : paths) {
            for (int column = 0; column < 4; ++column)
                indexes.append(indexOf(path, column));
        }
        return std::unique_ptr<QMimeData>(model().mimeData(indexes));
    }
};

TEST_F(KeywordModelTest, RowsColumnsAndFlagsShowTheTree)
{
    animals();
    QAbstractItemModelTester tester(&model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model().rowCount(), 2);
    EXPECT_EQ(model().rowCount(indexOf(";Animals")), 2);
    EXPECT_EQ(model().rowCount(indexOf(";Animals", 1)), 0);
    EXPECT_EQ(model().parent(indexOf(";Animals;Dogs;Terrier")), indexOf(";Animals;Dogs"));
    EXPECT_FALSE(model().parent(indexOf(";Animals")).isValid());
    EXPECT_EQ(model().data(indexOf(";Animals;Dogs", 0)).toString(), QStringLiteral("Dogs"));
    EXPECT_EQ(model().data(indexOf(";Animals;Dogs", 1), Qt::UserRole).value<QKeySequence>(),
              QKeySequence(QStringLiteral("Ctrl+Alt+D")));
    EXPECT_EQ(model().data(indexOf(";Animals;Cats", 2), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_EQ(model().data(indexOf(";Animals;Dogs", 2), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    EXPECT_EQ(model().data(indexOf(";Sky", 3)), QVariant(QString()));
    EXPECT_FALSE(model().data(indexOf(";Sky", 0), Qt::DecorationRole).isValid());
    EXPECT_EQ(model().headerData(2, Qt::Horizontal).toString(), QStringLiteral("Private"));
    EXPECT_EQ(model().flags(QModelIndex()), Qt::ItemIsDropEnabled);
    EXPECT_TRUE(model().flags(indexOf(";Sky", 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model().flags(indexOf(";Sky", 2)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model().flags(indexOf(";Sky", 2)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model().flags(indexOf(";Sky", 3)) & Qt::ItemIsEditable);

    // A change without both ends resets the model.
    QSignalSpy reset(&model(), &QAbstractItemModel::modelReset);
    model().dataChanged(controller().findKeyword(QStringLiteral(";Sky")), nullptr);
    EXPECT_EQ(reset.size(), 1);
}

TEST_F(KeywordModelTest, DragsCarryEachKeywordOnceWithItsSubtreeAndPath)
{
    animals();
    EXPECT_EQ(model().mimeTypes(), (QStringList{QStringLiteral("application/tarvel-keyword-list"),
                                                QStringLiteral("text/plain")}));
    const std::unique_ptr<QMimeData> data = drag({";Animals;Dogs"});
    ASSERT_TRUE(data);
    CXMLVurivodiDiziru reader;
    ASSERT_TRUE(reader.fromByteArray(data->data(QStringLiteral("application/tarvel-keyword-list"))));
    QList<QObject*> read;
    ASSERT_TRUE(reader.importXML(read, [] { return static_cast<QObject*>(CKeyword::createKeyword()); }));
    ASSERT_EQ(read.size(), 1);
    auto* dogs = qobject_cast<CKeyword*>(read.first());
    EXPECT_EQ(dogs->internalPath(), QStringLiteral(";Animals;Dogs"));
    EXPECT_EQ(dump(dogs), QStringLiteral("Terrier\n"));
    EXPECT_EQ(dogs->hotkey(), QKeySequence(QStringLiteral("Ctrl+Alt+D")));
    qDeleteAll(read);
    // The text form is the same document, indented by two.
    CXMLVurivodiDiziru textReader;
    ASSERT_TRUE(textReader.fromByteArray(data->text().toUtf8()));
    EXPECT_TRUE(data->text().contains(QStringLiteral("\n  <CKeyword ")));
    QList<QObject*> fromText;
    ASSERT_TRUE(textReader.importXML(fromText, [] { return static_cast<QObject*>(CKeyword::createKeyword()); }));
    ASSERT_EQ(fromText.size(), 1);
    EXPECT_EQ(qobject_cast<CKeyword*>(fromText.first())->internalPath(), QStringLiteral(";Animals;Dogs"));
    EXPECT_EQ(dump(qobject_cast<CKeyword*>(fromText.first())), QStringLiteral("Terrier\n"));
    qDeleteAll(fromText);
    EXPECT_FALSE(model().mimeData({}));
}

TEST_F(KeywordModelTest, DropsBecomeAddOrMoveCommandsAndRemoveRowsNeverRemoves)
{
    CKeywordsController& tree = animals();
    QAbstractItemModelTester tester(&model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QString start = dump(tree.getRoot());
    // Refused: a copy where the name exists, a move among its own siblings,
    // text that is no keyword document, a link drop.
    EXPECT_FALSE(model().dropMimeData(drag({";Animals;Dogs"}).get(), Qt::CopyAction, -1, 0, indexOf(";Animals")));
    EXPECT_FALSE(model().dropMimeData(drag({";Animals;Dogs"}).get(), Qt::MoveAction, 1, 0, indexOf(";Animals")));
    QMimeData text;
    text.setText(QStringLiteral("Dogs"));
    EXPECT_FALSE(model().dropMimeData(&text, Qt::CopyAction, -1, 0, QModelIndex()));
    // A drop from another program nested past any stack.
    QMimeData deep;
    deep.setText(QString::fromUtf8(hostilexml::bytes(hostilexml::Kind::Deep)));
    EXPECT_FALSE(model().dropMimeData(&deep, Qt::CopyAction, -1, 0, QModelIndex()));
    EXPECT_FALSE(model().dropMimeData(drag({";Sky"}).get(), Qt::LinkAction, -1, 0, indexOf(";Animals")));
    EXPECT_EQ(Commander::instance()->count(), 0);
    EXPECT_EQ(dump(tree.getRoot()), start);

    // A move onto another keyword; the view's removal afterwards is ignored.
    ASSERT_TRUE(model().dropMimeData(drag({";Animals;Dogs"}).get(), Qt::MoveAction, -1, 0, indexOf(";Sky")));
    EXPECT_TRUE(model().removeRows(0, 1, indexOf(";Animals")));
    EXPECT_EQ(dump(tree.getRoot()), QStringLiteral("Animals\n  Cats [p]\nSky\n  Dogs [Ctrl+Alt+D]\n    Terrier\n"));
    // A copy as plain text only, between rows of the top level.
    QMimeData plain;
    plain.setText(drag({";Animals;Cats"})->text());
    ASSERT_TRUE(model().dropMimeData(&plain, Qt::CopyAction, 1, 0, QModelIndex()));
    EXPECT_EQ(dump(tree.getRoot()),
              QStringLiteral("Animals\n  Cats [p]\nCats [p]\nSky\n  Dogs [Ctrl+Alt+D]\n    Terrier\n"));
    Commander::instance()->undo();
    Commander::instance()->undo();
    EXPECT_EQ(dump(tree.getRoot()), start);
}

TEST_F(KeywordModelTest, TheTickAndTheNameBecomeCommands)
{
    CKeywordsController& tree = animals();
    EXPECT_FALSE(model().setData(indexOf(";Animals;Cats", 2), Qt::Checked, Qt::CheckStateRole));
    EXPECT_FALSE(model().setData(indexOf(";Animals;Cats", 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_FALSE(model().setData(indexOf(";Animals;Cats", 3), 5, Qt::EditRole));
    EXPECT_EQ(Commander::instance()->count(), 0);
    EXPECT_TRUE(model().setData(indexOf(";Animals;Cats", 2), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(tree.findKeyword(QStringLiteral(";Animals;Cats"))->isPrivate());
    EXPECT_TRUE(model().setData(indexOf(";Sky", 0), QStringLiteral("Blue  Sky"), Qt::EditRole));
    EXPECT_NE(tree.findKeyword(QStringLiteral(";Blue Sky")), nullptr);
    Commander::instance()->undo();
    Commander::instance()->undo();
    EXPECT_TRUE(tree.findKeyword(QStringLiteral(";Animals;Cats"))->isPrivate());
    EXPECT_NE(tree.findKeyword(QStringLiteral(";Sky")), nullptr);
}

TEST_F(KeywordModelTest, ATakenShortcutIsTakenFromItsHolderOnlyWhenTheUserAgrees)
{
    // A folder queue holds a key as "Folder|Night".
    FolderQueue::setBookmarksFile(m_config.filePath(QStringLiteral("folders.txt")));
    auto* queue = new FolderQueue(QStringLiteral("Night"), m_config.filePath(QStringLiteral("night")), QKeySequence());
    FolderQueue::bookmarks().append(queue);
    window();
    const QKeySequence night(QStringLiteral("Ctrl+Alt+N"));
    ASSERT_TRUE(window().setQueueHotkey(night, queue, false));
    // An action's key, listed in the user's shortcuts as the workspace does.
    window().currentShortcuts()->copyFrom(window().defaultShortcuts());
    QString actionName;
    QKeySequence actionKey;
    for (const QString& name : window().currentShortcuts()->names()) {
        QAction* action = window().currentShortcuts()->getAction(name);
        if (action && !action->shortcut().isEmpty() && !name.contains(QLatin1Char('|'))) {
            actionName = name;
            actionKey = action->shortcut();
            break;
        }
    }
    ASSERT_FALSE(actionName.isEmpty());
    CKeywordsController& tree = animals();
    CKeyword* sky = tree.findKeyword(QStringLiteral(";Sky"));

    QStringList messages;
    bool agree = false;
    m_runner.onExec = [&](QDialog& dialog) {
        messages << dialog.findChild<QLabel*>(QStringLiteral("lblText"))->text() + QStringLiteral(" / ")
                        + dialog.findChild<QLabel*>(QStringLiteral("lblInfoText"))->text() + QStringLiteral(" / ")
                        + dialog.findChild<QPushButton*>(QStringLiteral("btnAccept"))->text();
        agree ? dialog.accept() : dialog.reject();
    };
    const QString nightText = night.toString(QKeySequence::PortableText);
    EXPECT_FALSE(model().setData(indexOf(";Sky", 1), nightText, Qt::EditRole));
    EXPECT_TRUE(sky->hotkey().isEmpty());
    EXPECT_EQ(queue->hotkey(), night);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Replace existing shortcut? / This shortcut is already assigned to "
                                                   "Night / Replace")});
    agree = true;
    EXPECT_TRUE(model().setData(indexOf(";Sky", 1), nightText, Qt::EditRole));
    EXPECT_EQ(sky->hotkey(), night);
    EXPECT_TRUE(queue->hotkey().isEmpty());
    ASSERT_NE(sky->hotkeyAction(), nullptr);
    EXPECT_EQ(sky->hotkeyAction()->action()->shortcut(), night);

    // The key of a menu action.
    CKeyword* dogs = tree.findKeyword(QStringLiteral(";Animals;Dogs"));
    EXPECT_TRUE(model().setData(indexOf(";Animals;Dogs", 1), actionKey.toString(QKeySequence::PortableText),
                                Qt::EditRole));
    EXPECT_TRUE(messages.last().contains(actionName));
    EXPECT_EQ(dogs->hotkey(), actionKey);
    EXPECT_TRUE(window().currentShortcuts()->getAction(actionName)->shortcut().isEmpty());
    // A free key needs no question; the keyword's own key is no change.
    const int asked = messages.size();
    EXPECT_TRUE(model().setData(indexOf(";Sky", 1), QStringLiteral("Ctrl+Alt+Shift+F9"), Qt::EditRole));
    EXPECT_FALSE(model().setData(indexOf(";Sky", 1), QStringLiteral("Ctrl+Alt+Shift+F9"), Qt::EditRole));
    EXPECT_EQ(messages.size(), asked);
    EXPECT_EQ(Commander::instance()->undoText(), QStringLiteral("keyword shortcut"));
}

TEST_F(KeywordModelTest, TheCompleterWalksKeywordPaths)
{
    CKeywordsController& tree = animals();
    CKeywordCompleter* completer = tree.createCompleter(&view().tree());
    EXPECT_EQ(completer->model(), &model());
    EXPECT_EQ(completer->caseSensitivity(), Qt::CaseInsensitive);
    const struct
    {
        const char* text;
        QStringList parts;
    } cases[] = {
        {";People;Alice", {QStringLiteral("People"), QStringLiteral("Alice")}},
        {"People;", {QStringLiteral("People"), QString()}},
        {"People;Al", {QStringLiteral("People"), QStringLiteral("Al")}},
        {"Sky", {QStringLiteral("Sky")}},
    };
    for (const auto& each : cases)
        EXPECT_EQ(completer->splitPath(QString::fromUtf8(each.text)), each.parts) << each.text;
    EXPECT_EQ(completer->pathFromIndex(indexOf(";Animals;Dogs;Terrier")), QStringLiteral(";Animals;Dogs;Terrier"));
    EXPECT_EQ(completer->pathFromIndex(QModelIndex()), QString());
    // Typed text completes level by level, in any case.
    completer->setCompletionPrefix(QStringLiteral("animals;d"));
    EXPECT_EQ(completer->currentCompletion(), QStringLiteral(";Animals;Dogs"));
}

} // namespace
