// What threads other than the GUI thread may know of the metadata sets: an
// immutable copy of every set's name and field paths, in list order. The
// sets' owner publishes a new copy on the GUI thread after every change;
// readers (the gallery writer on a batch worker) take the current copy and
// keep it as long as they need, so an edit made meanwhile never reaches
// them half-done.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class IptcDataSetSnapshot
{
public:
    struct Set
    {
        QString name;
        QStringList paths;
    };

    explicit IptcDataSetSnapshot(QList<Set> sets = {}) : m_sets(std::move(sets)) {}

    const QList<Set>& sets() const { return m_sets; }
    // The first set of that name, else null.
    const Set* findSet(const QString& name) const;
    // The set named `name`, else the first; null when there is none.
    const Set* findSetOrFirst(const QString& name) const;
    // The field id of a stored path: its part after the last ";".
    static QString fieldId(const QString& path);

    // The copy published last (an empty one before the first).
    static std::shared_ptr<const IptcDataSetSnapshot> current();
    static void publish(std::shared_ptr<const IptcDataSetSnapshot> snapshot);

private:
    QList<Set> m_sets;
};
