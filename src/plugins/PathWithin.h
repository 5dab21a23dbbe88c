// Whether a cleaned path is a folder or lies below it, compared by name (the
// caller resolves links and dots first).
#pragma once

#include <QString>

inline bool isPathWithin(const QString& path, const QString& base)
{
    return path == base || path.startsWith(base + QLatin1Char('/'));
}
