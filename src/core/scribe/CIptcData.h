// One node of the metadata field tree, and the kind of a metadata set's
// entries. The field tree is an unnamed root with one child per catalogue
// field: the child's name is the field id and its label the text views show
// ("IPTC:City"), so a field's path is ";" and its id. A set's entry is a
// node of its own, owned by the set: it carries the path of the field it
// stands for as its stored path and, once matched against the tree, that
// field's label and parent.
//
// Children are owned and kept in order, with a name index in step (several
// children may share a name; lookups take the newest first). The parent is
// a plain back pointer, not the QObject parent.
#pragma once

#include "core/scribe/ITreeObject.h"

#include <QList>
#include <QMultiMap>
#include <QString>
#include <QStringList>

class CIptcDataSet;

class CIptcData : public ITreeObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(QString path READ path WRITE setInternalPath)
    Q_PROPERTY(bool isExpanded READ isExpanded WRITE setExpanded)

public:
    // The parent link is set, but the node does not join the parent's
    // children. The flag is kept for the call's form and has no effect.
    explicit CIptcData(const QString& name = QString(), CIptcData* parent = nullptr, bool flag = false);
    // Copies name, flag, stored path and owning set and deep-copies the
    // children; label, parent link and sets come back at synchronisation.
    explicit CIptcData(CIptcData* source);
    ~CIptcData() override;

    // The factory of list imports: an unnamed, parentless node.
    static QObject* createIptcData();

    QString name() const { return m_name; }
    // Re-files the node in its parent's name index first.
    void setName(const QString& name);
    QString label() const { return m_label; }
    void setLabel(const QString& label) { m_label = label; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded) { m_expanded = expanded; }

    // The path computed from the tree: empty for a node without parent.
    QString path() const;
    // The stored path: for an entry, the path of the field it stands for.
    QString internalPath() const { return m_internalPath; }
    void setInternalPath(const QString& path) { m_internalPath = path; }
    // Sets the stored path of the node and its descendants to their paths now.
    static void resetInternalPath(CIptcData* node);

    CIptcDataSet* iptcDataSet() const { return m_set; }
    void setIptcDataSet(CIptcDataSet* set) { m_set = set; }
    // The sets that hold an entry for this field (not owned).
    QList<CIptcDataSet*>& sets() { return m_sets; }

    int childCount() const override { return m_children.size(); }
    CIptcData* child(int index) const override;
    // None is ignored; inserts when 0 <= index < count, else appends.
    void addChild(ITreeObject* child, int index) override;
    // The index among the parent's children: 0 without parent, -1 when the
    // parent does not hold the node.
    int row() const override;
    CIptcData* parent() const override { return m_parent; }
    void setParentIptcData(CIptcData* parent) { m_parent = parent; }
    const QList<CIptcData*>& children() const { return m_children; }

    // Inserts the nodes at the index in list order, or appends them when
    // the index is out of range; null entries are skipped.
    void addChildren(const QList<CIptcData*>& nodes, int index);
    // The same for objects, of which only field nodes are taken.
    void addChildren(const QList<QObject*>& objects, int index);
    void updateChildName(CIptcData* child, const QString& name);
    // Removes every occurrence of the child and destroys it.
    void removeChild(CIptcData* child);
    // As removeChild, but hands the child back.
    CIptcData* takeChild(CIptcData* child);

    // The node below this one whose names follow in `names` (consumed).
    CIptcData* find(QStringList& names) const;
    // The children with exactly that name, the most recently added first.
    QList<CIptcData*> findChild(const QString& name) const;

private:
    void detach(CIptcData* child);

    QString m_name;
    QString m_label;
    bool m_expanded = false;
    QList<CIptcData*> m_children;
    QList<CIptcDataSet*> m_sets;
    QString m_internalPath;
    CIptcData* m_parent = nullptr;
    CIptcDataSet* m_set = nullptr;
    QMultiMap<QString, CIptcData*> m_nameIndex;
};
