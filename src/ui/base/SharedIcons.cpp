#include "ui/base/SharedIcons.h"

#include <QHash>

QIcon sharedIcon(const QString& path)
{
    static QHash<QString, QIcon> icons;
    auto found = icons.constFind(path);
    if (found != icons.constEnd())
        return *found;
    const QIcon icon(path);
    // Only a loaded file is kept: one that is missing now may be there later.
    if (!icon.isNull())
        icons.insert(path, icon);
    return icon;
}
