// Reads and writes one of the program's own INI files (batch queues, print
// queues, print layouts). Bind an object to a file with setFilename, open
// groups, read or write typed entries; the destructor writes the file back
// when anything changed. The file is read once, at the first access, and
// rewritten as a whole through a temporary file that replaces it.
//
// Keys: a key is taken relative to the open groups. Inside the file the
// first group level names the section and the deeper levels stay in the key
// ("batch" then "output0/quality" is the key "output0/quality" in the section
// [batch]); keys used without any group land in the section [General].
//
// One object is used by one thread at a time; objects share nothing, so of
// two objects on the same file the one synchronised last decides its content.
#pragma once

#include <QString>

#include <memory>

class BSettingsPrivate;

class BSettings
{
public:
    BSettings();
    // Synchronises; a failure is logged (the changes are then lost).
    ~BSettings();

    BSettings(const BSettings&) = delete;
    BSettings& operator=(const BSettings&) = delete;

    // Binds the object to the file at `path`. Done once, before the first
    // read or write; a path without a file name is refused with a warning.
    void setFilename(const QString& path);

    // From here on the file's stored content is never read: the next sync
    // replaces the file with exactly what this object was given (a writer
    // that must drop sections the old file held).
    void discardStored();

    // Writes the file when anything changed since the last successful
    // synchronisation. True on success and when there was nothing to write.
    // On failure the changes stay pending, so a later sync tries again.
    bool sync();

    // Opens a group; a name with "/" inside opens several levels at once.
    void beginGroup(const QString& name);
    // Closes the last group opened; with no group open it changes nothing.
    void endGroup();
    // The current group prefix, e.g. "/Q.batch/batch".
    QString group() const;

    // Reads give `def` and set *ok false when the key is invalid or absent;
    // ok may be null. A stored value may be empty or null.
    QString readEntry(const QString& key, const QString& def = QString(), bool* ok = nullptr);
    // "true"/"false" in any case, or "1"/"0".
    bool readBoolEntry(const QString& key, bool def = false, bool* ok = nullptr);
    int readNumEntry(const QString& key, int def = 0, bool* ok = nullptr);
    // Absent keys give `def` rounded to six significant digits, the form in
    // which doubles are stored.
    double readDoubleEntry(const QString& key, double def = 0.0, bool* ok = nullptr);

    // False when the key is invalid (empty, contains "=", a carriage return
    // or a line feed, or does not name a section and a key), and, with a
    // warning, when the key inside its section would not read back as
    // written: one that begins with "#" or "[" (a comment or section line)
    // or begins or ends with white space (trimmed when read). Such keys read
    // from a hand-edited file are kept and written back so that they read
    // back the same.
    bool writeEntry(const QString& key, const QString& value);
    bool writeEntry(const QString& key, bool value);
    bool writeEntry(const QString& key, int value);
    // Stored with six significant digits.
    bool writeEntry(const QString& key, double value);
    // The character string taken as ASCII text.
    bool writeEntry(const QString& key, const char* value);

private:
    // Resolves `key` into the current section and key of the private state;
    // false when the key is invalid or names fewer than two levels.
    bool resolve(const QString& key, QString* keyInGroup);

    QString m_writeFolder;
    std::unique_ptr<BSettingsPrivate> d;
};
