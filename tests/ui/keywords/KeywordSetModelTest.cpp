// The keyword-set item model over the real controller: the Qt model checker
// through a run of edits, cell contents, drags out and drops in (sets and
// entries, keywords onto sets, refused and malformed payloads) and in-place
// renames and shortcuts.
#include "keywords/KeywordSetFixture.h"

#include "commands/selection/Commander.h"
#include "core/scribe/CKeyword.h"
#include "core/scribe/CKeywordSet.h"
#include "core/scribe/CXMLVurivodiDiziru.h"
#include "ui/keywords/CKeywordModel.h"
#include "ui/keywords/CKeywordSetModel.h"

#include <QAbstractItemModelTester>
#include <QMimeData>
#include <QPalette>

#include <memory>

using namespace keywordtest;

namespace {

class KeywordSetModelTest : public KeywordSetFixture
{
protected:
    void SetUp() override
    {
        KeywordSetFixture::SetUp();
        writePeopleTree();
        writeSetsFile({{QStringLiteral("Family|Ctrl+Alt+F"), {QStringLiteral(";People;Alice"), QStringLiteral(";People;Bob")}},
                       {QStringLiteral("Trip"), {QStringLiteral(";Places;Paris")}}});
        openManager();
    }
    CKeywordSetModel& model() { return *manager().view()->keywordSetModel(); }
    QModelIndex setIndex(int row, int column = 0) { return model().index(row, column); }
    QModelIndex entryIndex(int set, int row, int column = 0) { return model().index(row, column, setIndex(set)); }
    // The payload the keyword tree gives for a drag of the keywords.
    std::unique_ptr<QMimeData> treeDrag(const QStringList& paths)
    {
        CKeywordModel* keywords = manager().view()->keywordModel();
        QModelIndexList indexes;
        for (const QString& path : paths)
            indexes.append(keywords->createModelIndex(tree().findKeyword(path)));
        return std::unique_ptr<QMimeData>(keywords->mimeData(indexes));
    }
};

TEST_F(KeywordSetModelTest, TheModelCheckerFindsNoFaultThroughARunOfEdits)
{
    QAbstractItemModelTester tester(&model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    sets().addSet();
    std::unique_ptr<QMimeData> drag = treeDrag({QStringLiteral(";People;Alice;Kids"), QStringLiteral(";Places")});
    ASSERT_TRUE(model().dropMimeData(drag.get(), Qt::CopyAction, 0, 0, setIndex(2)));
    std::unique_ptr<QMimeData> moved(model().mimeData({setIndex(0)}));
    ASSERT_TRUE(model().dropMimeData(moved.get(), Qt::MoveAction, -1, 0, QModelIndex()));
    tree().setKeywordName(tree().findKeyword(QStringLiteral(";Places")), QStringLiteral("Orte"));
    tree().pushRemoveKeywords({tree().findKeyword(QStringLiteral(";People;Alice"))});
    const int steps = Commander::instance()->count();
    QStringList seen;
    for (int i = 0; i < steps; ++i) {
        seen.prepend(setsDump());
        Commander::instance()->undo();
    }
    EXPECT_EQ(Commander::instance()->index(), 0);
    for (int i = 0; i < steps; ++i) {
        Commander::instance()->redo();
        EXPECT_EQ(setsDump(), seen.at(i));
    }
    EXPECT_EQ(setsDump(), QStringLiteral("Trip: ;Orte;Paris | New Set: ;Orte | Family[Ctrl+Alt+F]: ;People;Bob[Ctrl+Alt+B]"));
}

TEST_F(KeywordSetModelTest, CellsShowNamesShortcutsPathsAndHeaders)
{
    EXPECT_EQ(model().rowCount(), 2);
    EXPECT_EQ(model().rowCount(setIndex(0)), 2);
    EXPECT_EQ(model().rowCount(setIndex(0, 1)), 0);
    EXPECT_EQ(model().rowCount(entryIndex(0, 0)), 0);
    EXPECT_EQ(setIndex(0).data().toString(), QStringLiteral("Family"));
    EXPECT_EQ(setIndex(0, 1).data().value<QKeySequence>(), QKeySequence(QStringLiteral("Ctrl+Alt+F")));
    EXPECT_EQ(entryIndex(0, 1, 1).data().value<QKeySequence>(), QKeySequence(QStringLiteral("Ctrl+Alt+B")));
    EXPECT_EQ(entryIndex(1, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("Places;Paris"));
    EXPECT_EQ(entryIndex(0, 1, 1).data(Qt::ForegroundRole).value<QColor>(),
              manager().view()->palette().brush(QPalette::Disabled, QPalette::Text).color());
    EXPECT_FALSE(setIndex(0).data(Qt::CheckStateRole).isValid());
    EXPECT_FALSE(setIndex(0).data(Qt::ToolTipRole).isValid());
    EXPECT_EQ(model().headerData(0, Qt::Horizontal).toString(), QStringLiteral("Sets/Keywords"));
    EXPECT_EQ(model().headerData(1, Qt::Horizontal).toString(), QStringLiteral("Shortcut"));
    EXPECT_FALSE(model().headerData(0, Qt::Vertical).isValid());
    EXPECT_FALSE(model().headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    EXPECT_EQ(model().flags(QModelIndex()), Qt::ItemIsDropEnabled);
    EXPECT_TRUE(model().flags(setIndex(0, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model().flags(entryIndex(0, 0)) & (Qt::ItemIsEditable | Qt::ItemIsDropEnabled));
    EXPECT_EQ(model().parent(entryIndex(1, 0)), setIndex(1));
}

TEST_F(KeywordSetModelTest, DragsCarrySetsOrEntriesButNeverBoth)
{
    std::unique_ptr<QMimeData> both(model().mimeData({setIndex(0), setIndex(0, 1)}));
    ASSERT_TRUE(both);
    CXMLVurivodiDiziru scribe;
    ASSERT_TRUE(scribe.fromByteArray(both->data(QString::fromLatin1(CKeywordSetModel::kSetMimeType))));
    EXPECT_EQ(scribe.domDocument()->documentElement().elementsByTagName(QStringLiteral("CKeywordSet")).size(), 1);
    EXPECT_FALSE(std::unique_ptr<QMimeData>(model().mimeData({setIndex(0), entryIndex(1, 0)})));
    std::unique_ptr<QMimeData> entries(model().mimeData({entryIndex(0, 0), entryIndex(0, 0, 1), entryIndex(1, 0)}));
    ASSERT_TRUE(entries);
    ASSERT_TRUE(scribe.fromByteArray(entries->data(QString::fromLatin1(CKeywordModel::kMimeType))));
    const QDomNodeList written = scribe.domDocument()->documentElement().elementsByTagName(QStringLiteral("CKeyword"));
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(written.at(1).toElement().attribute(QStringLiteral("path")), QStringLiteral(";Places;Paris"));
    EXPECT_FALSE(std::unique_ptr<QMimeData>(model().mimeData({})));
}

TEST_F(KeywordSetModelTest, DropsGoThroughCommandsOrAreRefused)
{
    std::unique_ptr<QMimeData> keywords = treeDrag({QStringLiteral(";People;Alice;Kids")});
    std::unique_ptr<QMimeData> setDrag(model().mimeData({setIndex(1)}));
    QMimeData malformed;
    malformed.setData(QString::fromLatin1(CKeywordSetModel::kSetMimeType), "<VurivodiDiziru><CKeywordSet");
    QMimeData foreign;
    foreign.setText(QStringLiteral("Alice"));
    // Another program's payload nested far deeper than any set.
    QByteArray nested = "<!DOCTYPE VurivodiDiziru><VurivodiDiziru version=\"1\">";
    for (int i = 0; i < 10000; ++i)
        nested += "<CKeyword name=\"x\">";
    QMimeData deep;
    deep.setData(QString::fromLatin1(CKeywordModel::kMimeType), nested);
    const struct
    {
        const char* name;
        const QMimeData* data;
        Qt::DropAction action;
        int row;
        QModelIndex parent;
        bool accepted;
        const char* after;
    } cases[] = {
        {"keywords onto a set at a row", keywords.get(), Qt::CopyAction, 1, setIndex(0), true,
         "Family[Ctrl+Alt+F]: ;People;Alice, ;People;Alice;Kids, ;People;Bob[Ctrl+Alt+B] | Trip: ;Places;Paris"},
        {"keywords onto an entry", keywords.get(), Qt::CopyAction, -1, entryIndex(0, 0), false, nullptr},
        {"keywords between the sets", keywords.get(), Qt::CopyAction, 1, QModelIndex(), false, nullptr},
        {"keywords moved", keywords.get(), Qt::MoveAction, -1, setIndex(1), false, nullptr},
        {"a set onto a set", setDrag.get(), Qt::MoveAction, -1, setIndex(0), false, nullptr},
        {"a set moved to the top", setDrag.get(), Qt::MoveAction, 0, QModelIndex(), true,
         "Trip: ;Places;Paris | Family[Ctrl+Alt+F]: ;People;Alice, ;People;Bob[Ctrl+Alt+B]"},
        {"a set copied to the end", setDrag.get(), Qt::CopyAction, -1, QModelIndex(), true,
         "Family[Ctrl+Alt+F]: ;People;Alice, ;People;Bob[Ctrl+Alt+B] | Trip: ;Places;Paris | Trip 2: ;Places;Paris"},
        {"malformed", &malformed, Qt::CopyAction, -1, QModelIndex(), false, nullptr},
        {"plain text", &foreign, Qt::CopyAction, -1, setIndex(0), false, nullptr},
        {"nested 10,000 deep", &deep, Qt::CopyAction, -1, setIndex(0), false, nullptr},
        {"no action", setDrag.get(), Qt::LinkAction, -1, QModelIndex(), false, nullptr},
    };
    const QString untouched = setsDump();
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const int steps = Commander::instance()->index();
        EXPECT_EQ(model().dropMimeData(each.data, each.action, each.row, 0, each.parent), each.accepted);
        EXPECT_EQ(setsDump(), each.accepted ? QString::fromUtf8(each.after) : untouched);
        EXPECT_EQ(Commander::instance()->index(), steps + (each.accepted ? 1 : 0));
        if (each.accepted)
            Commander::instance()->undo();
        EXPECT_EQ(setsDump(), untouched);
    }
}

TEST_F(KeywordSetModelTest, EditsInPlaceBecomeCommandsOnlyWhenTheyChangeSomething)
{
    EXPECT_TRUE(model().setData(setIndex(0, 1), QVariant::fromValue(QKeySequence(QStringLiteral("Ctrl+Alt+F")))));
    EXPECT_TRUE(model().setData(setIndex(0), QStringLiteral("Family")));
    EXPECT_EQ(Commander::instance()->count(), 0);
    EXPECT_TRUE(model().setData(setIndex(0), QStringLiteral("Kin")));
    EXPECT_EQ(Commander::instance()->undoText(), QStringLiteral("rename set"));
    EXPECT_TRUE(model().setData(setIndex(1, 1), QStringLiteral("Ctrl+Alt+T")));
    EXPECT_EQ(Commander::instance()->undoText(), QStringLiteral("Set shortcut"));
    EXPECT_EQ(sets().getSet(1)->hotkey(), QKeySequence(QStringLiteral("Ctrl+Alt+T")));
    EXPECT_FALSE(model().setData(setIndex(0), QStringLiteral("x"), Qt::DisplayRole));
    EXPECT_FALSE(model().setData(QModelIndex(), QStringLiteral("x")));
    EXPECT_EQ(Commander::instance()->count(), 2);
}

} // namespace
