#include "core/scribe/KeptAside.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace KeptAside {

bool keepUnreadableFile(const QString& file, const QString& operation)
{
    if (!QFileInfo::exists(file))
        return true;
    QString kept = file + QStringLiteral(".bak");
    for (int number = 2; QFileInfo::exists(kept); ++number)
        kept = file + QStringLiteral(".bak") + QString::number(number);
    if (!QFile::rename(file, kept)) {
        qDebug().noquote() << operation + QStringLiteral(" - Error keeping the unreadable") << file << "as" << kept;
        return false;
    }
    qDebug().noquote() << operation + QStringLiteral(" - the unreadable") << file << "was kept as" << kept;
    return true;
}

} // namespace KeptAside
