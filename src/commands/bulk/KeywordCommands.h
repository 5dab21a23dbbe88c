// The undoable edits of the user's keyword tree: adding (a new, generated
// name, or dropped keywords), moving dropped keywords, removing, renaming,
// the private flag and the shortcut. A command never keeps a pointer into
// the tree: it names keywords by path and looks them up again on every
// undo and redo, and what it must bring back it keeps as private copies, of
// which each insertion inserts fresh deep copies. So a command stays usable
// however often it runs, whatever else the stack did in between.
//
// The tree itself belongs to the keywords controller in the user interface;
// the commands reach it through IKeywordTree.
#pragma once

#include "commands/undo/BCommand.h"

#include <QKeySequence>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class CKeyword;
class QObject;

// What others hold of keywords by path (the keyword sets' entries), taken
// down before a removal so that its undo can put it back.
class KeywordHolding
{
public:
    virtual ~KeywordHolding() = default;
};

class IKeywordHolders
{
public:
    virtual ~IKeywordHolders() = default;
    // What stands for the keywords at the paths or below them; the caller
    // owns the record.
    virtual KeywordHolding* recordHolding(const QStringList& paths) = 0;
    // Puts back what was recorded, once the keywords are in the tree again.
    virtual void restoreHolding(const KeywordHolding* holding) = 0;
};

// The tree operations the keyword commands call; each keeps the keyword
// model and the tree's listeners informed.
class IKeywordTree
{
public:
    virtual ~IKeywordTree() = default;
    // Null while nothing else holds keywords.
    virtual IKeywordHolders* holders() const { return nullptr; }
    // The root for an empty path; null when no keyword has the path.
    virtual CKeyword* findKeyword(QString path) = 0;
    // Inserts the keywords (the tree takes them) under the parent from the
    // row on; -1 appends.
    virtual void doAddKeywords(CKeyword* parent, QList<CKeyword*>& keywords, int row) = 0;
    virtual void doRemoveKeywords(QStringList& paths) = 0;
    virtual bool doMoveKeyword(CKeyword* newParent, CKeyword* keyword, int row) = 0;
    virtual bool doMoveKeywords(CKeyword* newParent, QList<CKeyword*>& keywords, int row) = 0;
    virtual void setItemName(CKeyword* keyword, QString name) = 0;
    virtual void setItemPrivate(CKeyword* keyword, bool isPrivate) = 0;
    virtual void setItemHotkey(CKeyword* keyword, QKeySequence keys) = 0;
    // Selects the keyword in the tree view and opens its name editor.
    virtual void beginEdit(CKeyword* keyword) = 0;
};

class CKeywordAddCmd : public BCommand
{
public:
    // One new keyword under the parent, named "New Keyword" or the first
    // free "New Keyword N"; each redo opens its name editor.
    CKeywordAddCmd(IKeywordTree* tree, CKeyword* parent);
    // The keywords among `keywords` (owned from here on) under the parent
    // at the row. Invalid when a name is already a child's name or two of
    // them share one.
    CKeywordAddCmd(IKeywordTree* tree, CKeyword* parent, const QList<QObject*>& keywords, int row);
    ~CKeywordAddCmd() override;

    bool undo() override;
    bool redo() override;
    virtual bool isValid() const { return m_valid; }

    // The name a new keyword under the parent gets.
    static QString newKeywordName(const CKeyword* parent);

private:
    IKeywordTree* m_tree;
    QString m_parentPath;
    QList<CKeyword*> m_prototypes;
    int m_row = -1;
    bool m_beginEdit = false;
    bool m_valid = true;
};

class CKeywordMoveCmd : public BCommand
{
public:
    // Moves the tree keywords that the copies (owned from here on) stand
    // for, found by the paths the copies carry. Invalid when the new parent
    // already has a child of a copy's name (its own parent included) or two
    // copies share a name, when a source is gone, or when the new parent is
    // a source or lies below one: that move would cut the subtree off.
    CKeywordMoveCmd(IKeywordTree* tree, CKeyword* newParent, const QList<QObject*>& keywords, int row);
    ~CKeywordMoveCmd() override;

    bool undo() override;
    bool redo() override;
    virtual bool isValid() const { return m_valid; }

private:
    IKeywordTree* m_tree;
    QString m_parentPath;
    QList<CKeyword*> m_copies;
    QList<int> m_rows;
    int m_row = -1;
    bool m_valid = true;
};

class CKeywordRemoveCmd : public BCommand
{
public:
    CKeywordRemoveCmd(IKeywordTree* tree, const QList<CKeyword*>& keywords);
    ~CKeywordRemoveCmd() override;

    bool undo() override;
    bool redo() override;

    // The keywords of the list none of whose ancestors is listed too, each
    // once, in list order.
    static QList<CKeyword*> pruneKeywords(const QList<CKeyword*>& keywords);

private:
    IKeywordTree* m_tree;
    QList<CKeyword*> m_copies;
    QStringList m_parentPaths;
    QList<int> m_rows;
    std::unique_ptr<KeywordHolding> m_holding;
};

class CKeywordNameCmd : public BCommand
{
public:
    CKeywordNameCmd(IKeywordTree* tree, const CKeyword* keyword, QString newName);

    bool undo() override;
    bool redo() override;

private:
    IKeywordTree* m_tree;
    QString m_oldPath;
    QString m_newName;
};

class CKeywordPrivateCmd : public BCommand
{
public:
    CKeywordPrivateCmd(IKeywordTree* tree, QString path, bool isPrivate);

    bool undo() override;
    bool redo() override;

private:
    IKeywordTree* m_tree;
    QString m_path;
    bool m_private;
};

class CKeywordHotkeyCmd : public BCommand
{
public:
    CKeywordHotkeyCmd(IKeywordTree* tree, QString path, QKeySequence newKey);

    bool undo() override;
    bool redo() override;

private:
    IKeywordTree* m_tree;
    QString m_path;
    QKeySequence m_oldKey;
    QKeySequence m_newKey;
};
