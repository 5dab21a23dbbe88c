// Reading a shape kind's own fields from its region struct: the struct's
// path ends in "/", the field names carry whatever prefix the regions
// namespace was registered with.
#pragma once

#include "core/base/XMPToolkit.h"
#include "core/base/XQString.h"
#include "options/XmpNamespaces.h"

#include <QByteArray>
#include <QString>

namespace shapexmp {

// The regions namespace's prefix, with its colon. A namespace keeps its
// prefix for the life of the process, so it is asked for once.
inline const QString& regionsPrefix()
{
    static const QString prefix = [] {
        XQString found;
        return TXMPMeta<XQString>::GetNamespacePrefix(kXmpNsJreg, &found) ? QString(found) : QStringLiteral("jreg:");
    }();
    return prefix;
}

// "<path><prefix><name>" as the toolkit takes it.
inline QByteArray fieldPath(const QString& path, const char* name)
{
    return (path + regionsPrefix() + QLatin1String(name)).toUtf8();
}

inline bool text(const TXMPMeta<XQString>& meta, const QString& ns, const QByteArray& field, QString& value)
{
    XQString got;
    if (!meta.GetProperty(ns.toUtf8().constData(), field.constData(), &got, nullptr))
        return false;
    value = got;
    return true;
}

// A whole decimal number (surrounding blanks allowed).
inline bool wholeNumber(const QString& value, qlonglong& number)
{
    bool ok = false;
    number = value.trimmed().toLongLong(&ok);
    return ok;
}

} // namespace shapexmp
