#include "commands/CopyMoveDBCommand.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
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

} // namespace

CopyMoveDBCommand::FileOperations::~FileOperations() = default;

bool CopyMoveDBCommand::FileOperations::exists(const QString& path)
{
    return QFileInfo::exists(path);
}

bool CopyMoveDBCommand::FileOperations::rename(const QString& from, const QString& to)
{
    return QFile::rename(from, to);
}

void CopyMoveDBCommand::setEnvironment(const Environment& environment)
{
    copyMoveEnvironment() = environment;
}

int CopyMoveDBCommand::CopySimilarFiles(BString& source, BString& target, bool* masterMoved)
{
    const Environment& environment = copyMoveEnvironment();
    FileOperations standard;
    FileOperations& files = environment.files ? *environment.files : standard;
    if (masterMoved)
        *masterMoved = false;

    const QFileInfo master(source.toQString());
    const QString sourceFolder = master.absolutePath();
    const QString targetFolder = QFileInfo(target.toQString()).absolutePath();
    const QString base = master.completeBaseName();
    const QString name = master.fileName();
    qDebug("%s %s", qUtf8Printable(sourceFolder), qUtf8Printable(base));

    // Whole literal prefixes, compared without regard to case.
    const QString byBase = base + QLatin1Char('.');
    const QString byName = name + QLatin1Char('.');
    QStringList group;
    const QFileInfoList entries = QDir(sourceFolder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString file = entry.fileName();
        const bool isTheMaster = entry.absoluteFilePath() == master.absoluteFilePath();
        const bool matches = file.startsWith(byBase, Qt::CaseInsensitive) || file.startsWith(byName, Qt::CaseInsensitive);
        if (isTheMaster || (matches && !(environment.isMaster && environment.isMaster(entry.absoluteFilePath()))))
            group.append(file);
    }
    if (group.isEmpty())
        return 0;
    std::sort(group.begin(), group.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });

    int number = 0;
    for (;; ++number) {
        const bool clash = std::any_of(group.cbegin(), group.cend(), [&](const QString& file) {
            return files.exists(targetFolder + QLatin1Char('/') + copyMoveNumbered(file, number));
        });
        if (!clash)
            break;
    }

    int result = 0;
    for (const QString& file : qAsConst(group)) {
        const QString from = sourceFolder + QLatin1Char('/') + file;
        const QString to = targetFolder + QLatin1Char('/') + copyMoveNumbered(file, number);
        bool moved = false;
        int answer = QMessageBox::Retry;
        while (!moved && answer == QMessageBox::Retry) {
            for (int attempt = 0; attempt < kCopyMoveAttempts && !moved; ++attempt) {
                moved = files.rename(from, to);
                if (!moved) {
                    if (environment.sleep)
                        environment.sleep(kCopyMovePauseMs);
                    else
                        QThread::msleep(kCopyMovePauseMs);
                }
            }
            if (moved)
                break;
            const QString title = QCoreApplication::translate("CopyMoveDBCommand", "Unable to move or rename file.");
            const QString text =
                QCoreApplication::translate("CopyMoveDBCommand", "Cannot Rename or Move the following file:\n")
                + QCoreApplication::translate("CopyMoveDBCommand", "From: ") + from + QLatin1Char('\n')
                + QCoreApplication::translate("CopyMoveDBCommand", "  To: ") + to + QLatin1Char('\n')
                + QCoreApplication::translate(
                    "CopyMoveDBCommand", "\n** Cancelling or ignoring this error might result in the loss of master files. **");
            qWarning() << "CopyMoveDBCommand::CopySimilarFiles: cannot move" << from << "to" << to;
            answer = environment.ask ? environment.ask(title, text)
                                     : QMessageBox::critical(QApplication::activeWindow(), title, text,
                                                             QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore,
                                                             QMessageBox::Retry);
        }
        if (!moved) {
            if (answer == QMessageBox::Abort)
                result = QMessageBox::Abort;
            continue;
        }
        if (QFileInfo(from).absoluteFilePath() == master.absoluteFilePath()) {
            target = BString(to);
            if (masterMoved)
                *masterMoved = true;
        }
    }
    return result;
}
