// One node of the user's keyword tree. A hidden root holds the top-level
// keywords; a keyword is known by its path, the names from the top level
// down joined by ";" (";Animals;Dogs": the root's path is empty). Names may
// contain ";" themselves, which the lookup copes with by trying longer names.
//
// Children are owned by their node and kept in order, with a name index in
// step (several children may share a name; the newest comes first). The
// parent is a plain back pointer, not the QObject parent.
#pragma once

#include "core/scribe/ITreeObject.h"

#include <QKeySequence>
#include <QList>
#include <QMultiMap>
#include <QString>
#include <QStringList>

class CKeywordAction;
class CKeywordSet;

class CKeyword : public ITreeObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(bool isPrivate READ isPrivate WRITE setPrivate)
    Q_PROPERTY(QString path READ path WRITE setInternalPath)
    Q_PROPERTY(bool isExpanded READ isExpanded WRITE setExpanded)
    Q_PROPERTY(QKeySequence hotkey READ hotkey WRITE setHotkey)

public:
    explicit CKeyword(const QString& name = QString(), CKeyword* parent = nullptr, bool isPrivate = false);
    // A deep copy of the node and its subtree.
    explicit CKeyword(CKeyword* source);
    ~CKeyword() override;

    // The factory function of list imports: an empty, public, parentless node.
    static CKeyword* createKeyword();

    // Takes over the source's name, flags, hotkey, stored path and owning set,
    // and appends deep copies of its children. Hotkey actions and the list of
    // matched sets are not copied.
    void copy(CKeyword* source);

    QString name() const { return m_name; }
    // Re-files the node in its parent's name index first.
    void setName(const QString& name);
    bool isPrivate() const { return m_private; }
    void setPrivate(bool isPrivate) { m_private = isPrivate; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded) { m_expanded = expanded; }
    QKeySequence hotkey() const { return m_hotkey; }
    void setHotkey(const QKeySequence& hotkey) { m_hotkey = hotkey; }

    // The path computed from the tree now.
    QString path() const;
    // The path under which the keyword was last read or re-filed (null for a
    // new keyword); a keyword-set entry carries its full path here.
    QString internalPath() const { return m_internalPath; }
    void setInternalPath(const QString& path) { m_internalPath = path; }
    // Sets the stored path of the node and its descendants to their paths now.
    static void resetInternalPath(CKeyword* node);

    CKeywordSet* keywordSet() const { return m_keywordSet; }
    void setKeywordSet(CKeywordSet* set) { m_keywordSet = set; }
    // The keyword sets matched against this tree keyword (not owned).
    QList<CKeywordSet*>& sets() { return m_sets; }
    // The hotkey's action: made by the keywords controller as a QObject child
    // of the keyword, so it goes with the keyword.
    CKeywordAction* hotkeyAction() const { return m_hotkeyAction; }
    void setHotkeyAction(CKeywordAction* action) { m_hotkeyAction = action; }

    int childCount() const override { return m_children.size(); }
    CKeyword* child(int index) const override;
    void addChild(ITreeObject* child, int index) override;
    int row() const override;
    CKeyword* parent() const override { return m_parent; }
    void setParentKeyword(CKeyword* parent) { m_parent = parent; }
    const QList<CKeyword*>& children() const { return m_children; }

    // Inserts the keywords so that they stand at the index in list order, or
    // appends them when the index is out of range; null entries are skipped.
    void addChildren(const QList<CKeyword*>& keywords, int index);
    // The same for objects, of which only keywords are taken.
    void addChildren(const QList<QObject*>& objects, int index);
    // Re-files a listed child under a new name in the name index.
    void updateChildName(CKeyword* child, const QString& name);
    // Removes every occurrence of the child and destroys it with its subtree.
    void removeChild(CKeyword* child);
    // As removeChild, but hands the child back (its parent pointer is left).
    CKeyword* takeChild(CKeyword* child);

    // The keyword below this node whose names follow in `names` (consumed).
    CKeyword* find(QStringList& names) const;
    // The children with exactly that name, the most recently added first.
    QList<CKeyword*> findChild(const QString& name) const;

private:
    void detach(CKeyword* child);
    CKeyword* findCompound(QString compound, QStringList names) const;

    QString m_name;
    bool m_private = false;
    bool m_expanded = false;
    QKeySequence m_hotkey;
    QList<CKeyword*> m_children;
    QMultiMap<QString, CKeyword*> m_nameIndex;
    CKeyword* m_parent = nullptr;
    QString m_internalPath;
    CKeywordSet* m_keywordSet = nullptr;
    QList<CKeywordSet*> m_sets;
    CKeywordAction* m_hotkeyAction = nullptr;
};
