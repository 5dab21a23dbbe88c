#include "core/state/DefaultFiles.h"

#include "core/state/Globals.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const char* const kRestoredNames[] = {
    "cropsize.txt", "rename.txt", "Download.batch", "Print.queue",
    "SaveAs.batch", "softProofProfiles.xml", "metaDataSets.xml", "printFixedSizes.txt",
    "keywordSets.xml", "keywords.xml", "DefaultRaw.xmp", "DefaultRendered.xmp",
};

QString hashText(const QByteArray& bytes)
{
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
    QString text;
    for (const char byte : digest)
        text += QString::number(uint(quint8(byte)), 32);
    return text;
}

QString fileHash(const QString& path)
{
    BString file(path);
    BString hash;
    HashMDF(&file, hash);
    return hash.toQString();
}

// Reads the whole shipped file and writes it over the installed copy
// through a temporary file, so a failure leaves the copy as it was.
bool installFile(const QString& source, const QString& destination)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << QStringLiteral("Default files: cannot read %1: %2").arg(source, in.errorString());
        return false;
    }
    const QByteArray content = in.readAll();
    if (in.error() != QFileDevice::NoError) {
        qDebug().noquote() << QStringLiteral("Default files: cannot read %1: %2").arg(source, in.errorString());
        return false;
    }
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size() || !out.commit()) {
        qDebug().noquote() << QStringLiteral("Default files: cannot write %1: %2").arg(destination, out.errorString());
        return false;
    }
    return true;
}

} // namespace

void HashMDF(BString* path, BString& result)
{
    QByteArray content;
    QFile file(path ? path->toQString() : QString());
    if (file.open(QIODevice::ReadOnly)) {
        content = file.readAll();
        file.close();
    }
    result = hashText(content);
}

bool isRestoredDefaultFile(const QString& path)
{
    for (const char* name : kRestoredNames) {
        if (path.endsWith(QLatin1String(name)))
            return true;
    }
    return false;
}

void Globals::createDefaultFiles()
{
    const QString source = systemHome.toQString() + QStringLiteral("/defaults");
    const QString target = userHome.toQString();
    bool created = false;
    if (!QFileInfo(target).isDir()) {
        if (!QDir().mkpath(target)) {
            qDebug().noquote() << QStringLiteral("Default files: cannot create %1").arg(target);
            return;
        }
        created = true;
    }
    copyFiles(source, target, created);
}

void Globals::copyFiles(const QString& source, const QString& target, bool force)
{
    if (!QFileInfo(source).isDir() || !QFileInfo(target).isDir())
        return;
    const QString shippedRoot = systemHome.toQString() + QStringLiteral("/defaults/");
    const QFileInfoList entries = QDir(source).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                                                             QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        const QString destination = target + QLatin1Char('/') + entry.fileName();
        if (entry.isDir()) {
            if (QFileInfo::exists(destination))
                copyFiles(entry.absoluteFilePath(), destination, force);
            else if (QDir(target).mkdir(entry.fileName()))
                copyFiles(entry.absoluteFilePath(), destination, true);
            continue;
        }

        const QString shippedPath = entry.absoluteFilePath();
        const QString shipped = fileHash(shippedPath);
        const QString key = QStringLiteral("/DefaultFiles/") + QString(shippedPath).remove(shippedRoot);
        const bool recorded = settings.contains(key);
        const QString stored = settings.value(key).toString();
        const bool installed = QFileInfo::exists(destination);

        bool copy = force || (!installed && (isRestoredDefaultFile(shippedPath) || !recorded));
        if (!copy && recorded && installed && shipped != stored)
            copy = fileHash(destination) == stored; // only an unedited copy is replaced
        if (copy) {
            if (installFile(shippedPath, destination))
                settings.setValue(key, shipped);
        } else if (!recorded && installed) {
            // A copy the record does not know (preferences reset, or a newly
            // shipped file the user already has): it may hold edits, so it
            // stays; recording the shipped hash lets a later update replace
            // it only if it is identical to what is shipped now.
            settings.setValue(key, shipped);
        }
    }
}
