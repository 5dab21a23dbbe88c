#include "ui/keywords/CKeywordCompleter.h"

#include <QModelIndex>

QString CKeywordCompleter::pathFromIndex(const QModelIndex& index) const
{
    // Walked through the index's own model, whichever proxy hands it here.
    QString path;
    for (QModelIndex at = index; at.isValid(); at = at.parent())
        path.prepend(QLatin1Char(';') + at.sibling(at.row(), 0).data(Qt::DisplayRole).toString());
    return path;
}

QStringList CKeywordCompleter::splitPath(const QString& path) const
{
    QStringList parts = path.split(QLatin1Char(';'));
    if (path.startsWith(QLatin1Char(';')))
        parts.removeFirst();
    return parts;
}
