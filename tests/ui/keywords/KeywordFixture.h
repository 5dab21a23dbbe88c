// The keyword tree tests' world: the command tests' catalogs (versions
// whose keywords are read back through the browse table and, once, with the
// sqlite3 tool), a temporary user folder whose "keywords.xml" is written by
// the property scribe, the command hub, a selection list standing for the
// top browser's, a view holding a real keyword model in a tree view, the
// main window when a test needs its shortcuts, and a modal runner that
// answers the warning dialogs.
#pragma once

#include "UserFolderFixture.h"
#include "UiTestSupport.h"

#include "commands/selection/SelectionList.h"
#include "ui/keywords/CKeywordModel.h"
#include "ui/keywords/CKeywordsController.h"
#include "ui/keywords/IKeywordView.h"

#include <QList>
#include <QModelIndexList>
#include <QStringList>
#include <QTemporaryDir>
#include <QTreeView>

#include <memory>

class CKeyword;
class TarvelMainWindow;

namespace keywordtest {

class FakeKeywordView : public IKeywordView
{
public:
    explicit FakeKeywordView(CKeywordsController* controller);

    CKeywordModel* keywordModel() const override { return m_model.get(); }
    QModelIndexList selectedKeywordRows() const override;
    void editKeyword(const QModelIndex& index) override;
    QWidget* viewWidget() const override { return m_tree.get(); }

    // Selects the rows of the keywords at the paths, in that order.
    void select(const QStringList& paths);
    QTreeView& tree() { return *m_tree; }

    // The paths editKeyword opened, in order.
    QStringList edited;

private:
    CKeywordsController* m_controller;
    std::unique_ptr<CKeywordModel> m_model;
    std::unique_ptr<QTreeView> m_tree;
};

class KeywordFixture : public uitest::UserFolderFixture
{
protected:
    // Out of line: the main window is only declared here.
    KeywordFixture();
    ~KeywordFixture() override;
    void TearDown() override;

    // The main window (made before the controller when a test wants the
    // "KW: " shortcuts).
    TarvelMainWindow& window();
    // A new controller over the keyword file, with a fresh view attached.
    CKeywordsController& open();
    CKeywordsController& controller() { return *m_controller; }
    FakeKeywordView& view() { return *m_view; }

    // Writes the tree that `build` makes under a root as the keyword file,
    // through the property scribe.
    void writeKeywordFile(const std::function<void(CKeyword* root)>& build);
    static CKeyword* add(CKeyword* parent, const QString& name, const char* hotkey = "", bool isPrivate = false);
    // The tree as indented lines "name [p] [e] [key]".
    static QString dump(const CKeyword* node, int depth = 0);
    // Every keyword's stored path equals its computed path.
    static bool pathsStored(const CKeyword* node);
    // The tree as the scribe writes it.
    static QByteArray document(CKeyword* root);

    // The top browser's selection: the versions, those in `active` active.
    void select(const QList<DbID>& versions, const QList<DbID>& active = {});
    // A version's keywords through the browse table, sorted.
    QStringList keywordsOf(const DbID& version) const;
    // The same read with the sqlite3 tool from the catalog files.
    QStringList keywordsWithTool(const DbID& version) const;
    // Gives versions keywords through a bulk change that is not kept on the
    // stack.
    void giveKeywords(const QList<DbID>& versions, const QString& list);
    // The "KW: " actions of the main window: text -> shortcut.
    QStringList keywordActions();

    uitest::FakeRunner m_runner;
    std::unique_ptr<TarvelMainWindow> m_window;
    std::unique_ptr<CKeywordsController> m_controller;
    std::unique_ptr<FakeKeywordView> m_view;
};

} // namespace keywordtest
