// A keyword set: a named, ordered group of keywords of the keyword tree that
// the user applies to versions in one step. Each entry is a keyword of its
// own, owned by the set and never a child of a tree node: it carries the
// full path of the tree keyword it stands for as its stored path and, once
// matched against the tree, that keyword's parent as its parent link, so
// its computed path is the tree keyword's path. Entries may repeat a path;
// lookups take the first.
//
// The set's shortcut action belongs to the user interface; the set only
// holds it, and destroys it when the set goes or the action is replaced.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class CKeyword;

class CKeywordSet : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(QStringList keywordList READ keywordList WRITE setKeywordList)
    Q_PROPERTY(bool isExpanded READ isExpanded WRITE setExpanded)
    Q_PROPERTY(QKeySequence hotkey READ hotkey WRITE setHotkey)

public:
    explicit CKeywordSet(const QString& name = QString());
    // A copy of the name, flag, shortcut and of each entry; no action.
    explicit CKeywordSet(const CKeywordSet* source);
    ~CKeywordSet() override;

    // The factory of list imports: an empty set.
    static QObject* createKeywordSet();

    QString name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded) { m_expanded = expanded; }
    QKeySequence hotkey() const { return m_hotkey; }
    void setHotkey(const QKeySequence& hotkey) { m_hotkey = hotkey; }

    const QList<CKeyword*>& keywords() const { return m_keywords; }
    int keywordCount() const { return m_keywords.size(); }
    CKeyword* keyword(int index) const { return m_keywords.value(index, nullptr); }
    int indexOf(const CKeyword* entry) const { return m_keywords.indexOf(const_cast<CKeyword*>(entry)); }

    // Appends the entry (null is ignored); the set owns it from here on.
    void addKeyword(CKeyword* entry);
    // Takes the keywords among the objects as entries, inserted at the row
    // in list order, or appended when the row is out of range.
    void addKeywords(const QList<QObject*>& objects, int row);
    // Removes every occurrence and destroys the entry; false when not held.
    bool removeKeyword(CKeyword* entry);
    bool removeKeyword(const QString& path);
    // The first entry whose stored path is exactly the path.
    CKeyword* findKeyword(const QString& path) const;
    void removeKeywords(const QList<CKeyword*>& entries);

    // The stored paths of the entries in order.
    QStringList keywordList() const;
    // Replaces the entries by fresh, unmatched ones for the paths; an entry's
    // name is the path's last component.
    void setKeywordList(const QStringList& paths);

    QObject* action() const { return m_action; }
    // Destroys the previous action; the set holds the new one (or none).
    void setAction(QObject* action);

private:
    QString m_name;
    bool m_expanded = false;
    QKeySequence m_hotkey;
    QList<CKeyword*> m_keywords;
    // Guarded: an action made as a child of a panel goes with the panel.
    QPointer<QObject> m_action;
};
