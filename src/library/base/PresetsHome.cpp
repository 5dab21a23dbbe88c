#include "library/base/PresetsHome.h"

#include "core/state/Globals.h"

#include <QDir>

QString PresetsHome::folder()
{
    const QString user = globals ? globals->userHome.toQString() : QString();
    return QDir(user).absoluteFilePath(QStringLiteral("Presets"));
}
