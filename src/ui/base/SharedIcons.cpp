#include "ui/base/SharedIcons.h"

#include <QFile>
#include <QHash>

QIcon sharedIcon(const QString& path)
{
    static QHash<QString, QIcon> icons;
    auto found = icons.constFind(path);
    if (found != icons.constEnd())
        return *found;
    // Only a file that is there is kept: one missing now may come later
    // (the icon of a missing picture file is not null, only blank).
    const QIcon icon(path);
    if (!QFile::exists(path))
        return icon;
    if (!icon.isNull())
        icons.insert(path, icon);
    return icon;
}
