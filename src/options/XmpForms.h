// Small pieces shared by the XMP operations of option lists: resolving a
// metadata property path and reading the stored metadata forms.
#pragma once

#include <QByteArray>
#include <QString>

// "prefix:name" or "prefix:struct:field", the prefix turned into its
// namespace name through g_schemas; as UTF-8 for the toolkit.
struct XmpPath
{
    QByteArray ns;
    QByteArray name; // the property, or the struct of a struct path
    QByteArray field;

    // A prefix g_schemas does not hold, or no property name, names nothing.
    bool isValid() const { return !ns.isEmpty() && !name.isEmpty(); }
};

XmpPath resolveXmpPath(const QString& path);

// Empty once white space is removed at both ends and runs of it reduced.
inline bool isBlankText(const QString& text)
{
    return text.simplified().isEmpty();
}

// A language-tagged text is a language code, "|", and the text. The code
// is one to eight letters with optional subtags ("de", "en-US",
// "x-default"); without a "|" the whole text is the text. Returns the code,
// or a null string when the text carries none; text receives the rest.
QString splitLanguageText(const QString& stored, QString* text = nullptr);
