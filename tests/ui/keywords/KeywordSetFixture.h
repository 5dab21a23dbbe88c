// The keyword sets tests' world: the keyword tests' user folder, catalogs
// and selection, a tree written as "keywords.xml" and sets written as
// "keywordSets.xml" by the property scribe, and the program's keyword
// manager over them (its controllers, its window and its models), held by
// the global state object as at start-up.
#pragma once

#include "keywords/KeywordFixture.h"

#include "ui/keywords/CKeywordManager.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

class CKeywordSet;

namespace keywordtest {

class KeywordSetFixture : public KeywordFixture
{
protected:
    KeywordSetFixture();
    ~KeywordSetFixture() override;
    void TearDown() override;

    // People (Alice (Kids (Toys)), Bob [Ctrl+Alt+B]), Places (Paris).
    void writePeopleTree();
    // Sets given as (name, stored paths), written through the scribe; a
    // name "x|Ctrl+K" gets that shortcut.
    void writeSetsFile(const QList<QPair<QString, QStringList>>& sets);
    void writeSetsBytes(const QByteArray& bytes);
    QByteArray setsFileBytes() const;
    static QByteArray fileBytes(const QString& path);

    // A new keyword manager over the files (the old one goes first).
    CKeywordManager& openManager();
    // Destroys the manager, which saves what changed.
    void closeManager();
    CKeywordManager& manager() { return *m_manager; }
    CKeywordSetsController& sets() { return *m_manager->setsController(); }
    CKeywordsController& tree() { return *m_manager->keywordsController(); }

    // "name[key]: path, path | name: ..." in list order.
    QString setsDump();
    // The "Sets" count of every tree keyword holding any, "path=n", and
    // whether each equals a recount from the entries.
    QStringList setCounts();
    bool countsExact();
    // Every stored path of every entry names a tree keyword.
    bool entriesInTree();
    // The sets as the scribe writes them.
    QByteArray setsDocument();

    std::unique_ptr<CKeywordManager> m_manager;
};

} // namespace keywordtest
