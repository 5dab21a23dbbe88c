#include "plugins/QuaZipUtil.h"

#include "plugins/PathWithin.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

#include <QDebug>
#include <QDir>
#include <QSaveFile>

namespace {

constexpr qint64 kChunk = 64 * 1024;

// The entry's cleaned relative name, or empty when it is absolute or
// climbs out of the destination.
QString relativeName(const QString& name)
{
    if (name.isEmpty() || QDir::isAbsolutePath(name) || name.startsWith(QLatin1Char('\\')))
        return QString();
    const QString clean = QDir::cleanPath(name);
    if (clean.isEmpty() || clean == QLatin1String(".") || clean == QLatin1String("..")
        || clean.startsWith(QLatin1String("../")))
        return QString();
    return clean;
}

// Creates `folder` below `base` one level at a time, refusing any existing
// step that is a link or not a folder: nothing is created through a link.
bool makeFolders(const QString& base, const QString& relativeFolder)
{
    QString path = base;
    const QStringList parts = relativeFolder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        path += QLatin1Char('/') + part;
        const QFileInfo info(path);
        if (info.isSymLink())
            return false;
        if (info.exists()) {
            if (!info.isDir())
                return false;
            continue;
        }
        if (!QDir().mkdir(path))
            return false;
    }
    return true;
}

QString parentPart(const QString& name)
{
    const int slash = name.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : name.left(slash);
}

} // namespace

bool QuaZipUtil::unzip(QFileInfo const& archive, QString destination)
{
    return unzip(archive, destination, Limits());
}

bool QuaZipUtil::unzip(QFileInfo const& archive, QString destination, Limits const& limits)
{
    if (!archive.exists())
        return false;
    if (destination.isEmpty())
        destination = archive.absolutePath();
    const QString base = QDir::cleanPath(QDir(destination).absolutePath());
    if (!QDir().mkpath(base)) {
        qDebug() << "QuaZipUtil::unzip: Error - unable to create path:" << base;
        return false;
    }
    const QString canonicalBase = QFileInfo(base).canonicalFilePath();

    QuaZip zip(archive.absoluteFilePath());
    if (!zip.open(QuaZip::mdUnzip)) {
        qDebug() << "QuaZipUtil::unzip: Error opening zip archive: " << zip.getZipError();
        return false;
    }

    bool success = true;
    qint64 total = 0;
    int entries = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        if (++entries > limits.maxEntries) {
            qDebug() << "QuaZipUtil::unzip: Error - more entries than allowed:" << limits.maxEntries;
            success = false;
            break;
        }
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info)) {
            qDebug() << "Error getting file information: " << zip.getZipError();
            success = false;
            continue;
        }
        const QString name = relativeName(info.name);
        if (name.isEmpty()) {
            qDebug() << "QuaZipUtil::unzip: Error - entry outside the destination:" << info.name;
            success = false;
            continue;
        }
        if (!limits.onlyUnder.isEmpty() && !(name + QLatin1Char('/')).startsWith(limits.onlyUnder)) {
            qDebug() << "QuaZipUtil::unzip: skipping entry outside the bundle:" << info.name;
            continue;
        }
        if (info.isSymbolicLink()) {
            qDebug() << "QuaZipUtil::unzip: Error - link entries are not unpacked:" << info.name;
            success = false;
            continue;
        }
        const bool isFolder = info.name.endsWith(QLatin1Char('/'));
        if (isFolder) {
            if (info.uncompressedSize == 0 && !makeFolders(base, name)) {
                qDebug() << "Error - unable to create path: " << name;
                success = false;
            }
            continue;
        }
        if (info.uncompressedSize == 0)
            continue;
        if (qint64(info.uncompressedSize) > limits.maxEntryBytes) {
            qDebug() << "QuaZipUtil::unzip: Error - entry larger than allowed:" << info.name << info.uncompressedSize;
            success = false;
            continue;
        }

        QuaZipFile inFile(&zip);
        if (!inFile.open(QIODevice::ReadOnly)) {
            qDebug() << "Error openening file in archive: " << info.name << ": " << inFile.getZipError();
            success = false;
            continue;
        }
        if (!makeFolders(base, parentPart(name))) {
            qDebug() << "Error - unable to create path: " << parentPart(name);
            success = false;
            continue;
        }
        const QString target = base + QLatin1Char('/') + name;
        const QFileInfo targetInfo(target);
        const QString canonicalFolder = QFileInfo(targetInfo.absolutePath()).canonicalFilePath();
        if (targetInfo.isSymLink() || targetInfo.isDir() || !isPathWithin(canonicalFolder, canonicalBase)) {
            qDebug() << "Unable to open file for writing: " << target;
            success = false;
            continue;
        }
        QSaveFile outFile(target);
        if (!outFile.open(QIODevice::WriteOnly)) {
            qDebug() << "Unable to open file for writing: " << target;
            success = false;
            continue;
        }
        bool entryOk = true;
        qint64 read = 0;
        QByteArray chunk;
        while (entryOk) {
            chunk = inFile.read(kChunk);
            if (chunk.isEmpty())
                break;
            read += chunk.size();
            total += chunk.size();
            if (read > limits.maxEntryBytes || total > limits.maxTotalBytes) {
                qDebug() << "QuaZipUtil::unzip: Error - more data than allowed in" << info.name;
                entryOk = false;
                break;
            }
            const qint64 written = outFile.write(chunk);
            if (written != chunk.size()) {
                qDebug() << "QuaZipUtil::unzip - bytes read (" << chunk.size() << ") != bytes written (" << written
                         << ").";
                entryOk = false;
            }
        }
        // An entry that holds other than its header says is damaged.
        if (entryOk && read != qint64(info.uncompressedSize)) {
            qDebug() << "QuaZipUtil::unzip: Error - entry size differs from its header:" << info.name << read
                     << info.uncompressedSize;
            entryOk = false;
        }
        inFile.close();
        if (inFile.getZipError() != 0) {
            qDebug() << "QuaZipUtil::zipFolder - inFile.close(): " << inFile.getZipError();
            entryOk = false;
        }
        // A file whose data check failed is not put in place.
        if (!entryOk) {
            outFile.cancelWriting();
            outFile.commit();
            success = false;
            continue;
        }
        if (!outFile.commit()) {
            qDebug() << "Unable to open file for writing: " << target;
            success = false;
        }
        if (total > limits.maxTotalBytes)
            break;
    }

    zip.close();
    if (zip.getZipError() != 0) {
        qDebug() << "Error unzipping file: " << archive.absoluteFilePath() << ", zip.close(): err = "
                 << zip.getZipError();
        return false;
    }
    return success;
}
