// The named templates of the rename engine ("Wedding" for
// "[jobname]-[3jobseq]"), which the output name page and the rename dialog
// offer by name and the renaming preferences list and edit. Each interface
// language has its own file, "locale/<code>/rename.txt" in the user folder:
// UTF-8 whatever the system's locale, one "name|||template" a line, in name
// order, line breaks in either and bars in the name written as codes
// (lineescape), so that every name and template comes back as it was.
// Names and templates are kept trimmed; names are never empty.
//
// The program's table is made at late start-up and kept by Globals; the
// preferences edit a private copy. GUI thread only.
#pragma once

#include <QMap>
#include <QString>

class RenameFormats
{
public:
    // Loads the file of the current interface language.
    RenameFormats();

    // Replaces the table by the file's formats; a file that cannot be read
    // is logged and leaves the table as it was.
    void load();
    // The template of the trimmed name; empty when there is none.
    QString format(const QString& name) const;
    // Sets the template of the trimmed name (a blank name is ignored),
    // writing the file when `save` is set.
    void add(const QString& name, const QString& format, bool save);
    // Removes the trimmed name when its template is not empty, writing the
    // file when `save` is set.
    void remove(const QString& name, bool save);
    // Writes every format in name order. The language folder is not made
    // here: without it nothing is written (logged).
    void save();

    // The file of the current interface language; empty without a user
    // folder.
    static QString fileName();

    // Name to template, ordered by UTF-16 code units.
    QMap<QString, QString> formats;
};
