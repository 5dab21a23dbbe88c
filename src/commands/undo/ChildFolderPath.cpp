#include "commands/undo/ChildFolderPath.h"

#include <QCoreApplication>

bool childFolderPath(const QString& parent, const QString& name, QString* path, QString* error)
{
    const bool valid = !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
                       && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
                       && !name.contains(QChar(0));
    if (!valid) {
        if (error)
            *error = QCoreApplication::translate("ChildFolderPath", "'%1' is not a valid folder name.").arg(name);
        return false;
    }
    QString base = parent;
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    *path = base == QLatin1String("/") ? base + name : base + QLatin1Char('/') + name;
    return true;
}
