#include "commands/catalog/CopyMoveDBCommand.h"

#include "core/files/DurableFile.h"
#include "core/state/UserPrompt.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <QThread>

#include <algorithm>

namespace {

CopyMoveDBCommand::Environment& copyMoveEnvironment()
{
    static CopyMoveDBCommand::Environment environment;
    return environment;
}

constexpr int kCopyMoveAttempts = 10;
constexpr int kCopyMovePauseMs = 1000;

// The member's name with the number put in before its first dot.
QString copyMoveNumbered(const QString& name, int number)
{
    if (number == 0)
        return name;
    const int dot = name.indexOf(QLatin1Char('.'));
    const QString suffix = QStringLiteral("(%1)").arg(number);
    return dot < 0 ? name + suffix : name.left(dot) + suffix + name.mid(dot);
}

// Moves one file in series of attempts with a pause after each failure,
// asking after each failed series: true when it moved; *answer is the
// user's last answer (Retry when none was asked).
bool copyMoveOneFile(CopyMoveDBCommand::FileOperations& files, const QString& from, const QString& to,
                     UserPrompt::FileAnswer* answer)
{
    const CopyMoveDBCommand::Environment& environment = copyMoveEnvironment();
    *answer = UserPrompt::Retry;
    while (*answer == UserPrompt::Retry) {
        for (int attempt = 0; attempt < kCopyMoveAttempts; ++attempt) {
            if (files.rename(from, to))
                return true;
            if (environment.sleep)
                environment.sleep(kCopyMovePauseMs);
            else
                QThread::msleep(kCopyMovePauseMs);
        }
        const QString title = QCoreApplication::translate("CopyMoveDBCommand", "Unable to move or rename file.");
        const QString text =
            QCoreApplication::translate("CopyMoveDBCommand", "Cannot Rename or Move the following file:\n")
            + QCoreApplication::translate("CopyMoveDBCommand", "From: ") + from + QLatin1Char('\n')
            + QCoreApplication::translate("CopyMoveDBCommand", "  To: ") + to + QLatin1Char('\n')
            + QCoreApplication::translate(
                "CopyMoveDBCommand", "\n** Cancelling or ignoring this error might result in the loss of master files. **");
        qWarning() << "CopyMoveDBCommand::CopySimilarFiles: cannot move" << from << "to" << to;
        *answer = UserPrompt::askAbortRetryIgnore(title, text);
    }
    return false;
}

} // namespace

CopyMoveDBCommand::FileOperations::~FileOperations() = default;

bool CopyMoveDBCommand::FileOperations::exists(const QString& path)
{
    return QFileInfo::exists(path);
}

bool CopyMoveDBCommand::FileOperations::rename(const QString& from, const QString& to)
{
    // The system's rename where it can refuse to replace a file: the Qt one
    // looks both names up first, which a batch of thousands of files in a
    // large folder pays for. Across volumes the file is copied under a
    // partial name and named only once whole, so a stopped move never
    // leaves a truncated file where the catalog may look for it.
    return durablefile::move(from, to);
}

bool CopyMoveDBCommand::FileOperations::copy(const QString& from, const QString& to)
{
    return durablefile::copy(from, to);
}

bool CopyMoveDBCommand::FileOperations::remove(const QString& path)
{
    return QFile::remove(path);
}

bool CopyMoveDBCommand::FileOperations::create(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite);
}

CopyMoveDBCommand::FolderListings::Names& CopyMoveDBCommand::FolderListings::names(const QString& folder)
{
    auto it = m_folders.find(folder);
    if (it != m_folders.end())
        return it.value();
    Names names;
    // Files only; hidden files are no buddies.
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot))
        names.insert(name.toCaseFolded(), name);
    return m_folders.insert(folder, names).value();
}

void CopyMoveDBCommand::FolderListings::moved(const QString& fromFolder, const QString& name, const QString& toFolder,
                                              const QString& newName)
{
    auto from = m_folders.find(fromFolder);
    if (from != m_folders.end())
        from->remove(name.toCaseFolded(), name);
    auto to = m_folders.find(toFolder);
    if (to != m_folders.end())
        to->insert(newName.toCaseFolded(), newName);
}

void CopyMoveDBCommand::setEnvironment(const Environment& environment)
{
    copyMoveEnvironment() = environment;
}

const CopyMoveDBCommand::Environment& CopyMoveDBCommand::environment()
{
    return copyMoveEnvironment();
}

CopyMoveDBCommand::FileOperations& CopyMoveDBCommand::fileOperations()
{
    static FileOperations standard;
    FileOperations* installed = copyMoveEnvironment().files;
    return installed ? *installed : standard;
}

void CopyMoveDBCommand::pause(int milliseconds)
{
    if (copyMoveEnvironment().sleep)
        copyMoveEnvironment().sleep(milliseconds);
    else
        QThread::msleep(milliseconds);
}

QList<QPair<QString, QString>> CopyMoveDBCommand::planGroup(const BString& source, const BString& target,
                                                            const GroupMove* move, FolderListings& listings,
                                                            FileOperations& files)
{
    const QFileInfo master(source.toQString());
    const QString sourceFolder = master.absolutePath();
    const QString targetFolder = QFileInfo(target.toQString()).absolutePath();
    const QString base = master.completeBaseName();
    const QString name = master.fileName();

    // The group: the master and every file beginning with its base name and
    // a dot (which takes in those beginning with its whole name and a dot),
    // compared without regard to case, as one literal prefix.
    const FolderListings::Names& names = listings.names(sourceFolder);
    const QString prefix = (base + QLatin1Char('.')).toCaseFolded();
    QStringList group;
    for (auto it = names.lowerBound(prefix); it != names.cend() && it.key().startsWith(prefix); ++it) {
        const bool otherMaster = move && move->isMaster && it.value() != name
            && move->isMaster(sourceFolder + QLatin1Char('/') + it.value());
        if (!otherMaster)
            group.append(it.value());
    }
    if (!group.contains(name) && names.contains(name.toCaseFolded(), name))
        group.prepend(name);
    QList<QPair<QString, QString>> planned;
    if (group.isEmpty())
        return planned;

    // A move back takes the group's earlier name again.
    const QString targetBase =
        move && move->renameToTarget ? QFileInfo(target.toQString()).completeBaseName() : base;
    // Buddies keep their own case unless the name changes.
    const auto arrivalName = [&](const QString& file) {
        return targetBase == base ? file : targetBase + file.mid(base.size());
    };
    QSet<QString>* taken = move ? move->taken : nullptr;
    int number = 0;
    for (;; ++number) {
        const bool clash = std::any_of(group.cbegin(), group.cend(), [&](const QString& file) {
            const QString path = targetFolder + QLatin1Char('/') + copyMoveNumbered(arrivalName(file), number);
            return files.exists(path) || (taken && taken->contains(path));
        });
        if (!clash)
            break;
    }
    for (const QString& file : qAsConst(group)) {
        planned.append(qMakePair(sourceFolder + QLatin1Char('/') + file,
                                 targetFolder + QLatin1Char('/') + copyMoveNumbered(arrivalName(file), number)));
        if (taken)
            taken->insert(planned.last().second);
    }
    return planned;
}

int CopyMoveDBCommand::CopySimilarFiles(BString& source, BString& target, GroupMove* move)
{
    FileOperations standard;
    FileOperations& files = copyMoveEnvironment().files ? *copyMoveEnvironment().files : standard;
    if (move) {
        move->masterMoved = false;
        move->moved.clear();
    }

    const QFileInfo master(source.toQString());
    const QString sourceFolder = master.absolutePath();
    const QString targetFolder = QFileInfo(target.toQString()).absolutePath();
    FolderListings own;
    FolderListings& listings = move && move->listings ? *move->listings : own;
    const QList<QPair<QString, QString>> planned =
        move && move->plan ? *move->plan : planGroup(source, target, move, listings, files);
    if (planned.isEmpty())
        return 0;
    if (move && move->planOnly) {
        move->planned = planned;
        return 0;
    }
    if (move && move->beforeMoving && !move->beforeMoving(planned)) {
        qWarning().noquote() << "CopyMoveDBCommand::CopySimilarFiles: the move of" << source.toQString()
                             << "cannot be noted; nothing moved";
        return 0;
    }
    int result = 0;
    for (const auto& pair : qAsConst(planned)) {
        const QString& from = pair.first;
        const QString& to = pair.second;
        const QString file = QFileInfo(from).fileName();
        UserPrompt::FileAnswer answer = UserPrompt::Retry;
        if (!copyMoveOneFile(files, from, to, &answer)) {
            if (answer == UserPrompt::Abort)
                result = GaveUp;
            continue;
        }
        listings.moved(sourceFolder, file, targetFolder, QFileInfo(to).fileName());
        if (move)
            move->moved.append(qMakePair(from, to));
        if (QFileInfo(from).absoluteFilePath() == master.absoluteFilePath()) {
            target = BString(to);
            if (move)
                move->masterMoved = true;
        }
    }
    return result;
}

void CopyMoveDBCommand::MoveBack(const QList<QPair<QString, QString>>& moved)
{
    FileOperations standard;
    FileOperations& files = copyMoveEnvironment().files ? *copyMoveEnvironment().files : standard;
    for (auto it = moved.crbegin(); it != moved.crend(); ++it) {
        UserPrompt::FileAnswer answer = UserPrompt::Retry;
        if (!copyMoveOneFile(files, it->second, it->first, &answer))
            qWarning() << "CopyMoveDBCommand::MoveBack: left" << it->second << "instead of" << it->first;
    }
}
