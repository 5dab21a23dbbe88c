#include "core/scribe/CKeyword.h"
#include "core/scribe/CTreeObjectFactory.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Adds a child with that name under the parent and returns it.
CKeyword* add(CKeyword* parent, const QString& name, int index = -1)
{
    auto* keyword = new CKeyword(name, parent, false);
    parent->addChild(keyword, index);
    return keyword;
}

QStringList names(const CKeyword* node)
{
    QStringList result;
    for (const CKeyword* child : node->children())
        result << child->name();
    return result;
}

CKeyword* findPath(const CKeyword& root, const QString& path)
{
    QStringList parts = path.split(QLatin1Char(';'));
    parts.removeFirst(); // the root's empty name before the leading ';'
    return root.find(parts);
}

TEST(KeywordTreeTest, PathsStartAtTheHiddenRoot)
{
    CKeyword root(QString(), nullptr, true);
    EXPECT_TRUE(root.path().isEmpty());
    EXPECT_EQ(root.row(), 0);
    CKeyword* animals = add(&root, QStringLiteral("Animals"));
    CKeyword* dogs = add(animals, QStringLiteral("Dogs"));
    EXPECT_EQ(animals->path(), QStringLiteral(";Animals"));
    EXPECT_EQ(dogs->path(), QStringLiteral(";Animals;Dogs"));
    EXPECT_TRUE(dogs->internalPath().isNull());
    CKeyword::resetInternalPath(&root);
    EXPECT_EQ(dogs->internalPath(), QStringLiteral(";Animals;Dogs"));

    CKeyword stray(QStringLiteral("Stray"), animals, false);
    EXPECT_EQ(stray.row(), -1) << "a node its parent does not list";
}

TEST(KeywordTreeTest, InsertionAndRemovalKeepListAndNameIndexInStep)
{
    CKeyword root;
    add(&root, QStringLiteral("a"));
    add(&root, QStringLiteral("b"));
    add(&root, QStringLiteral("front"), 0);
    add(&root, QStringLiteral("end"), 4);
    EXPECT_EQ(names(&root), QStringList({"front", "a", "b", "end"}));

    CKeyword list;
    add(&list, QStringLiteral("a"));
    add(&list, QStringLiteral("b"));
    list.addChildren(QList<CKeyword*>{new CKeyword(QStringLiteral("x")), nullptr, new CKeyword(QStringLiteral("y")),
                                      new CKeyword(QStringLiteral("z"))},
                     1);
    EXPECT_EQ(names(&list), QStringList({"a", "x", "y", "z", "b"}));
    QObject notAKeyword;
    list.addChildren(QList<QObject*>{&notAKeyword, new CKeyword(QStringLiteral("w"))}, 99);
    EXPECT_EQ(names(&list), QStringList({"a", "x", "y", "z", "b", "w"}));
    EXPECT_EQ(list.child(5)->parent(), &list);
    EXPECT_EQ(list.child(6), nullptr);
    EXPECT_EQ(list.child(-1), nullptr);

    CKeyword* y = list.findChild(QStringLiteral("y")).value(0);
    ASSERT_NE(y, nullptr);
    y->setName(QStringLiteral("renamed"));
    EXPECT_TRUE(list.findChild(QStringLiteral("y")).isEmpty());
    EXPECT_EQ(list.findChild(QStringLiteral("renamed")), QList<CKeyword*>{y});

    std::unique_ptr<CKeyword> taken(list.takeChild(y));
    EXPECT_EQ(taken.get(), y);
    EXPECT_TRUE(list.findChild(QStringLiteral("renamed")).isEmpty());
    list.removeChild(list.child(0));
    EXPECT_EQ(names(&list), QStringList({"x", "z", "b", "w"}));
    EXPECT_TRUE(list.findChild(QStringLiteral("a")).isEmpty());
}

TEST(KeywordTreeTest, LookupPrefersNewestAndTriesCompoundNames)
{
    CKeyword root;
    CKeyword* first = add(&root, QStringLiteral("Twin"));
    CKeyword* second = add(&root, QStringLiteral("Twin"));
    EXPECT_EQ(root.findChild(QStringLiteral("Twin")), (QList<CKeyword*>{second, first}));
    EXPECT_EQ(findPath(root, QStringLiteral(";Twin")), second);
    CKeyword* deep = add(first, QStringLiteral("Only"));
    EXPECT_EQ(findPath(root, QStringLiteral(";Twin;Only")), deep) << "the older twin holds the only hit";

    CKeyword* compound = add(&root, QStringLiteral("A;B"));
    EXPECT_EQ(findPath(root, QStringLiteral(";A;B")), compound) << "no keyword A";
    CKeyword* a = add(&root, QStringLiteral("A"));
    EXPECT_EQ(findPath(root, QStringLiteral(";A;B")), compound) << "A exists without a child B";
    CKeyword* c = add(compound, QStringLiteral("C"));
    EXPECT_EQ(findPath(root, QStringLiteral(";A;B;C")), c);
    CKeyword* chainB = add(a, QStringLiteral("B"));
    CKeyword* chainC = add(chainB, QStringLiteral("C"));
    EXPECT_EQ(findPath(root, QStringLiteral(";A;B;C")), chainC) << "the plain chain wins";
    CKeyword* whole = add(&root, QStringLiteral("X;Y;Z"));
    EXPECT_EQ(findPath(root, QStringLiteral(";X;Y;Z")), whole);
    EXPECT_EQ(findPath(root, QStringLiteral(";Nothing;Here")), nullptr);
    QStringList none;
    EXPECT_EQ(root.find(none), nullptr);
}

TEST(KeywordTreeTest, DeepCopyKeepsTheSubtreeButNoActionsOrSets)
{
    CKeyword root;
    CKeyword* top = add(&root, QStringLiteral("Top"));
    top->setPrivate(true);
    top->setExpanded(true);
    top->setHotkey(QKeySequence(QStringLiteral("Ctrl+K")));
    top->setInternalPath(QStringLiteral(";Old;Top"));
    add(top, QStringLiteral("one"));
    add(add(top, QStringLiteral("two")), QStringLiteral("leaf"));
    top->sets().append(nullptr);

    CKeyword copy(top);
    EXPECT_EQ(copy.name(), QStringLiteral("Top"));
    EXPECT_TRUE(copy.isPrivate());
    EXPECT_TRUE(copy.isExpanded());
    EXPECT_EQ(copy.hotkey(), QKeySequence(QStringLiteral("Ctrl+K")));
    EXPECT_EQ(copy.internalPath(), QStringLiteral(";Old;Top"));
    EXPECT_EQ(names(&copy), QStringList({"one", "two"}));
    EXPECT_EQ(names(copy.child(1)), QStringList({"leaf"}));
    EXPECT_NE(copy.child(0), top->child(0));
    EXPECT_EQ(copy.child(1)->parent(), &copy);
    EXPECT_EQ(copy.hotkeyAction(), nullptr);
    EXPECT_TRUE(copy.sets().isEmpty());
}

TEST(KeywordTreeTest, FactoryMakesKeywordChildrenOnly)
{
    CKeyword parent(QStringLiteral("p"));
    std::unique_ptr<ITreeObject> child(CTreeObjectFactory::create(&parent));
    auto* keyword = qobject_cast<CKeyword*>(child.get());
    ASSERT_NE(keyword, nullptr);
    EXPECT_TRUE(keyword->name().isEmpty());
    EXPECT_FALSE(keyword->isPrivate());
    EXPECT_EQ(keyword->parent(), &parent);
    EXPECT_EQ(parent.childCount(), 0);
    EXPECT_EQ(CTreeObjectFactory::create(nullptr), nullptr);
}

} // namespace
