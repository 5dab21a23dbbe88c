// The owner of the user's keyword tree for the whole run: it reads the tree
// from "keywords.xml" (one file per interface language), writes it back on
// request, turns edits into undoable commands on the command hub, carries
// those commands out on the tree with the item model told through the view,
// announces renamed, moved, deleted and re-keyed keywords, gives keywords
// with a hotkey their shortcut on the main window, and applies keywords to
// the versions panels act on.
//
// A keyword file that exists but cannot be read is not overwritten blindly:
// the first save to it moves the old file aside ("keywords.xml.bak"), so the
// user's keywords are never lost to an empty tree.
#pragma once

#include "commands/bulk/KeywordCommands.h"

#include <QAction>
#include <QByteArray>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class CKeyword;
class CKeywordCompleter;
class CKeywordsController;
class IKeywordView;

// The shortcut of one keyword: a "KW: " action on the main window that
// applies the keyword to the selected versions. A QObject child of its
// keyword, so it goes with the keyword; its QAction stays the main window's
// child, without its shortcut and out of the window's actions.
class CKeywordAction : public QObject
{
    Q_OBJECT

public:
    CKeywordAction(CKeyword* keyword, CKeywordsController* controller);
    ~CKeywordAction() override;

    QAction* action() const { return m_action; }
    CKeyword* keyword() const { return m_keyword; }

public slots:
    void trigger();

private:
    CKeyword* m_keyword;
    CKeywordsController* m_controller;
    QPointer<QAction> m_action;
};

class CKeywordsController : public QObject, public IKeywordTree
{
    Q_OBJECT

public:
    // Loads the tree (an empty private root when there is none) and gives
    // the keywords with a hotkey their shortcuts.
    explicit CKeywordsController(QObject* parent = nullptr);
    ~CKeywordsController() override;

    // userHome + "/locale/" + language code + "/keywords.xml".
    static QString keywordFile();

    virtual CKeyword* getRoot();
    virtual void setView(IKeywordView* view);
    // The keyword sets, which hold keywords by path (not owned).
    void setHolders(IKeywordHolders* holders) { m_holders = holders; }
    IKeywordHolders* holders() const override { return m_holders; }
    virtual IKeywordView* view() const;
    virtual void setKeywordName(const CKeyword* keyword, QString name);
    virtual void setKeywordPrivate(QString path, bool isPrivate);
    virtual void setKeywordHotkey(QString path, QKeySequence keys);
    // Take the objects (the keywords among them are copied into the tree by
    // the command, the rest dropped); false when the command was refused.
    virtual bool addKeywords(QList<QObject*> keywords, CKeyword* parent, int row);
    virtual bool moveKeywords(QList<QObject*> keywords, CKeyword* parent, int row);
    // At once, without a command.
    virtual bool removeKeywords(QList<QObject*> keywords);
    virtual void applyKeyword(CKeyword* keyword);
    virtual void applyKeywords(QString keywordList);
    CKeyword* findKeyword(QString path) override;
    virtual CKeywordCompleter* createCompleter(QObject* parent);
    void beginEdit(CKeyword* keyword) override;
    virtual void pushAddKeyword(CKeyword* parent);
    virtual void pushRemoveKeywords(QList<CKeyword*> keywords);
    void doAddKeywords(CKeyword* parent, QList<CKeyword*>& keywords, int row) override;
    void doRemoveKeywords(QStringList& paths) override;
    bool doMoveKeyword(CKeyword* newParent, CKeyword* keyword, int row) override;
    bool doMoveKeywords(CKeyword* newParent, QList<CKeyword*>& keywords, int row) override;
    void setItemName(CKeyword* keyword, QString name) override;
    void setItemPrivate(CKeyword* keyword, bool isPrivate) override;
    void setItemHotkey(CKeyword* keyword, QKeySequence keys) override;
    virtual bool loadKeywords();
    virtual void registerActions(CKeyword* keyword);
    virtual void postKeywordPathChanged(CKeyword* keyword, CKeyword* newParent);
    virtual void postKeywordDeleted(CKeyword* keyword);

    // Whether an action of the main window carries the key, whether or not
    // the shortcut settings list it yet.
    static bool keyCarried(const QKeySequence& key);

    // Whether the keyword file existed but could not be read at the last
    // load; cleared once it was moved aside.
    bool keywordFileUnreadable() const { return m_unreadableFile; }

public slots:
    void addKeyword();
    void addChildKeyword();
    void removeKeyword();
    bool saveKeywords(QString path);
    bool saveKeywords();

signals:
    void keywordNameChanged(const CKeyword* keyword, QString oldName);
    void keywordHotkeyChanged(const CKeyword* keyword);
    void keywordPathChanged(const CKeyword* keyword, QString oldPath);
    void keywordDeleted(QString path);

private:
    static CKeyword* makeRoot();
    // The keyword of the first selected row, null when none is selected.
    CKeyword* firstSelectedKeyword() const;
    // Keywords brought back into the tree keep their hotkey; they get its
    // shortcut again when nobody else holds the key.
    void registerFreeActions(CKeyword* keyword);
    // Moves the unreadable keyword file out of the way of a save.
    bool keepUnreadableFile();
    void removeWithNotice(CKeyword* keyword, bool announce);
    // Announces the path change of every descendant of a renamed keyword.
    void postDescendantPathsChanged(CKeyword* keyword, const QString& oldPath);

    CKeyword* m_root = nullptr;
    IKeywordView* m_view = nullptr;
    IKeywordHolders* m_holders = nullptr;
    bool m_unreadableFile = false;
    // The tree's text as this run last read or wrote the keyword file.
    QByteArray m_savedText;
};
