#include "core/files/ConfinedPath.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace tarvel {

namespace {

bool isInside(const QString& path, const QString& folder)
{
    if (path == folder)
        return true;
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.startsWith(prefix);
}

// The path with the links of its longest existing leading part resolved;
// the part that does not exist yet is appended as written.
QString resolveExisting(const QString& path)
{
    QString existing = path;
    QString rest;
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const int slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return path;
        rest = existing.mid(slash) + rest;
        existing.truncate(slash);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical + rest;
}

} // namespace

QString joinInside(const QString& destination, const QString& relative)
{
    if (destination.isEmpty() || QDir::isAbsolutePath(relative) || relative.contains(QChar(0))) {
        qDebug() << "joinInside: refused" << relative << "below" << destination;
        return QString();
    }
    const QString folder = QDir::cleanPath(QDir(destination).absolutePath());
    const QString joined = QDir::cleanPath(folder + QLatin1Char('/') + relative);
    if (!isInside(joined, folder) || !isInside(resolveExisting(joined), resolveExisting(folder))) {
        qDebug() << "joinInside: refused" << relative << "as it leaves" << destination;
        return QString();
    }
    return joined;
}

} // namespace tarvel
