#include "core/files/ConfinedPath.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace tarvel {

namespace {

bool isInsideFolder(const QString& path, const QString& folder)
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

ConfinedFolder::ConfinedFolder(const QString& destination) : m_destination(destination)
{
    if (destination.isEmpty())
        return;
    m_folder = QDir::cleanPath(QDir(destination).absolutePath());
    m_resolvedFolder = resolveExisting(m_folder);
}

QString ConfinedFolder::join(const QString& relative) const
{
    if (m_destination.isEmpty() || QDir::isAbsolutePath(relative) || relative.contains(QChar(0))) {
        qDebug() << "joinInside: refused" << relative << "below" << m_destination;
        return QString();
    }
    const QString joined = QDir::cleanPath(m_folder + QLatin1Char('/') + relative);
    if (!isInsideFolder(joined, m_folder)) {
        qDebug() << "joinInside: refused" << relative << "as it leaves" << m_destination;
        return QString();
    }
    // Below the folder, follow the path as written while no component is a
    // link; the first link (rare) sends the whole path through resolution.
    QString resolved = m_resolvedFolder;
    QString walked = m_folder;
    const QStringList parts = joined.mid(m_folder.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (int i = 0; i < parts.size(); ++i) {
        walked += QLatin1Char('/') + parts[i];
        struct stat status;
        if (::lstat(QFile::encodeName(walked).constData(), &status) != 0) {
            for (int j = i; j < parts.size(); ++j)
                resolved += QLatin1Char('/') + parts[j];
            break;
        }
        if (S_ISLNK(status.st_mode)) {
            resolved = resolveExisting(joined);
            break;
        }
        resolved += QLatin1Char('/') + parts[i];
    }
    if (!isInsideFolder(resolved, m_resolvedFolder)) {
        qDebug() << "joinInside: refused" << relative << "as it leaves" << m_destination;
        return QString();
    }
    return joined;
}

QString joinInside(const QString& destination, const QString& relative)
{
    return ConfinedFolder(destination).join(relative);
}

} // namespace tarvel
