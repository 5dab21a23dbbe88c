// A metadata set: a named, ordered selection of metadata fields that a
// metadata panel shows together. Each entry is a field node of its own,
// owned by the set, carrying the path of the field it stands for as its
// stored path. Sets have no shortcut.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class CIptcData;

class CIptcDataSet : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(QStringList iptcDataList READ iptcDataList WRITE setIptcDataList)
    Q_PROPERTY(bool isExpanded READ isExpanded WRITE setExpanded)

public:
    explicit CIptcDataSet(const QString& name = QString());
    // A copy of the name, the flag and each entry.
    explicit CIptcDataSet(const CIptcDataSet* source);
    ~CIptcDataSet() override;

    // The factory of list imports: an empty set.
    static QObject* createIptcDataSet();

    QString name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded) { m_expanded = expanded; }

    const QList<CIptcData*>& entries() const { return m_entries; }
    int entryCount() const { return m_entries.size(); }
    CIptcData* entry(int index) const { return m_entries.value(index, nullptr); }
    int indexOf(const CIptcData* entry) const { return m_entries.indexOf(const_cast<CIptcData*>(entry)); }

    // Appends the entry (null is ignored); the set owns it from here on.
    void addIptcData(CIptcData* entry);
    // Takes the field nodes among the objects, inserted at the row in list
    // order, or appended when the row is out of range.
    void addIptcData(const QList<QObject*>& objects, int row);
    // Removes and destroys the entry; false when not held.
    bool removeIptcData(CIptcData* entry);
    bool removeIptcData(const QString& path);
    void removeIptcData(const QList<CIptcData*>& entries);
    // The first entry whose stored path is exactly the path.
    CIptcData* findIptcData(const QString& path) const;

    // The stored paths of the entries in order.
    QStringList iptcDataList() const;
    // Replaces the entries by fresh, unmatched ones for the paths; an
    // entry's name is the path's last component.
    void setIptcDataList(const QStringList& paths);

private:
    QString m_name;
    bool m_expanded = false;
    QList<CIptcData*> m_entries;
};
