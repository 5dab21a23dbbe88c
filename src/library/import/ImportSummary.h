// What one import job did with the files it was given, told to the
// photographer once the job ends: how many images came in, how many were in
// the catalog already, and every file that was left out, by why.
#pragma once

#include <QList>
#include <QMutex>
#include <QString>

class ImportSummary
{
public:
    enum Group { NotReadable, RefusedName, SkippedLink, SkippedMetadata, NotTransferred, GroupCount };

    struct Entry
    {
        QString file;
        QString reason;
    };

    void addImported();
    void addAlreadyThere();
    // A file left out (or, for SkippedMetadata, imported without the named
    // source), with why.
    void add(Group group, const QString& file, const QString& reason);
    // The job stopped before it went through every file.
    void setStopped(const QString& why);

    int imported() const;
    int alreadyThere() const;
    QList<Entry> entries(Group group) const;
    QString stopped() const;
    // Something was left out or the job stopped.
    bool leftOut() const;

    // The message: counts first, then each group with its files (the first
    // few of a long group, and how many more).
    QString text() const;

private:
    mutable QMutex m_lock;
    int m_imported = 0;
    int m_alreadyThere = 0;
    QList<Entry> m_entries[GroupCount];
    QString m_stopped;
};
