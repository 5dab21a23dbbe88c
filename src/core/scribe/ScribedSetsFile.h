// The file of a collection of named sets kept as one property-scribe
// document in the user folder (the keyword sets, the metadata sets): read
// at start, written only when the sets differ from what this run last read
// or wrote, and an unreadable file kept aside before the first write
// replaces it. The comparison is with this run's own text, never with the
// file: the scribe's attribute order differs between runs.
//
// Failures are logged as "<owner>::loadSets - Error loading sets" and
// "<owner>::saveSets - Error saving sets".
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

class QObject;

class ScribedSetsFile
{
public:
    explicit ScribedSetsFile(QString owner) : m_owner(std::move(owner)) {}

    // The objects of the file, made by `factory`; false with none when the
    // file is missing or cannot be read (then logged).
    bool load(const QString& file, QList<QObject*>& objects, QObject* (*factory)());
    // What the sets are once loaded (names made unique, say): the text a
    // later save compares with.
    void remember(const QList<QObject*>& objects);
    // Writes the objects when their text differs from the remembered one
    // or the file is gone; false (logged) when the export or the write
    // fails, and then the file is as it was.
    bool save(const QString& file, const QList<QObject*>& objects);
    // Whether the file existed but could not be read at the last load.
    bool unreadable() const { return m_unreadable; }

private:
    QString m_owner;
    bool m_unreadable = false;
    // What this run last read from or wrote to the file; null when none.
    QByteArray m_savedText;
};
