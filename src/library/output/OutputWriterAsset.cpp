#include "library/output/OutputWriterAsset.h"

#include "core/files/FileUtils.h"
#include "library/output/OutputAsset.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

namespace {

// The permissions of a newly created file under the process's umask.
QFileDevice::Permissions newFilePermissions()
{
    static const mode_t mask = [] {
        const mode_t m = ::umask(0);
        ::umask(m);
        return m;
    }();
    const mode_t mode = 0666 & ~mask;
    QFileDevice::Permissions permissions;
    const struct {
        mode_t bit;
        QFileDevice::Permissions flags;
    } bits[] = {{S_IRUSR, QFileDevice::ReadOwner | QFileDevice::ReadUser},
                {S_IWUSR, QFileDevice::WriteOwner | QFileDevice::WriteUser},
                {S_IRGRP, QFileDevice::ReadGroup},
                {S_IWGRP, QFileDevice::WriteGroup},
                {S_IROTH, QFileDevice::ReadOther},
                {S_IWOTH, QFileDevice::WriteOther}};
    for (const auto& b : bits)
        if (mode & b.bit)
            permissions |= b.flags;
    return permissions;
}

} // namespace

OutputWriterAsset::OutputWriterAsset(const AssetPtr<OutputAsset>& output)
    : IoAsset(BaseAssetPtr(output.get()), Asset::s_heavyAllocator)
{
}

OutputWriterAsset::~OutputWriterAsset() = default;

AssetPtr<OutputAsset> OutputWriterAsset::outputAsset() const
{
    return AssetPtr<OutputAsset>(static_cast<OutputAsset*>(parentAsset()));
}

bool OutputWriterAsset::valid()
{
    return m_written;
}

TMReturnStatus OutputWriterAsset::complete(int code)
{
    if (code == 0) {
        m_written = true;
        touch();
    }
    waitList()->lock();
    waitList()->setError(code);
    return TMReturnStatus(TMReturnStatus::Done, waitList());
}

QFile* OutputWriterAsset::createTemporary(const QString& target)
{
    // The temporary name adds a point in front and seven characters behind:
    // a target of a full-length name gets a shortened temporary one.
    const QFileInfo info(target);
    const QString pattern = QStringLiteral(".XXXXXX");
    auto* file = new QTemporaryFile(info.absolutePath() + QStringLiteral("/.")
                                    + fitNameComponent(info.fileName(), kMaxNameBytes - 1 - pattern.size()) + pattern);
    file->setAutoRemove(false);
    if (!file->open()) {
        qDebug().noquote() << "Unabled to write to file " + target;
        delete file;
        return nullptr;
    }
    file->setPermissions(newFilePermissions());
    return file;
}

QString OutputWriterAsset::claim(const QString& temporary, const QString& target, bool overwrite)
{
    if (overwrite) {
        if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) == 0)
            return target;
    } else {
        // A name taken between the look and the rename goes to the next one.
        for (int attempt = 0; attempt < 1000; ++attempt) {
            const QString name = uniqueName(target);
            if (tarvel::renameNoReplace(temporary, name)) {
                if (name != target)
                    qDebug().noquote() << "Output file collision - changing " + target + " to " + name;
                return name;
            }
            if (errno != EEXIST)
                break;
        }
    }
    qDebug().noquote() << "Unabled to write to file " + target;
    QFile::remove(temporary);
    return QString();
}

TMReturnStatus OutputWriterAsset::run()
{
    const AssetPtr<OutputAsset> output = outputAsset();
    const QString target = output ? output->outputPath.toQString() : QString();
    if (target.isEmpty()) {
        qDebug("OutputWriterAsset::run() - no file name");
        return complete(1);
    }
    QFile* file = createTemporary(target);
    if (!file)
        return complete(1);
    const QString temporary = file->fileName();
    const qint64 expected = output->size();
    const qint64 written = output->writeOutput(*file);
    const bool flushed = file->flush();
    file->close();
    const bool closed = file->error() == QFileDevice::NoError;
    delete file;
    if (written != expected || !flushed || !closed) {
        qDebug().noquote() << "Unabled to write to file " + target;
        QFile::remove(temporary);
        return complete(1);
    }
    const QString name = claim(temporary, target, output->overwriteAllowed);
    if (name.isEmpty())
        return complete(1);
    output->outputPath = BString(name);
    output->writtenPath = BString(name);
    return complete(0);
}
