#include "options/XmpForms.h"

#include "options/XmpNamespaces.h"

#include <QRegularExpression>

XmpPath resolveXmpPath(const QString& path)
{
    const QStringList pieces = path.split(QLatin1Char(':'));
    XmpPath resolved;
    if (pieces.size() < 2)
        return resolved;
    resolved.ns = xmpSchemaForPrefix(pieces.at(0)).toUtf8();
    resolved.name = pieces.at(1).toUtf8();
    if (pieces.size() > 2)
        resolved.field = pieces.at(2).toUtf8();
    return resolved;
}

QString splitLanguageText(const QString& stored, QString* text)
{
    static const QRegularExpression language(
        QStringLiteral("^[A-Za-z]{1,8}(-[0-9A-Za-z]{1,8})*$"));
    const int bar = stored.indexOf(QLatin1Char('|'));
    // Only a "|" makes the head a language: a single hyphenated word
    // ("Wi-Fi") is text.
    if (bar >= 0 && language.match(stored.left(bar)).hasMatch()) {
        if (text)
            *text = stored.mid(bar + 1);
        return stored.left(bar);
    }
    if (text)
        *text = stored;
    return QString();
}
