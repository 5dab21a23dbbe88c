#include "color/ICCManager.h"

#include "core/Globals.h"

#include <QFile>

ICCManager* ICCManager::instance()
{
    static ICCManager manager;
    return &manager;
}

void ICCManager::getProfileFullPathName(BString& name, BString& fullPath)
{
    const QString text = name.toQString();
    if (text.isEmpty())
        return;
    if (text.contains(QLatin1Char('/')) || text.contains(QLatin1Char('\\'))) {
        fullPath = BString(text);
        return;
    }
    const QString builtIn = QStringLiteral(":/profiles/cameras/") + text;
    if (QFile::exists(builtIn)) {
        fullPath = BString(builtIn);
        return;
    }
    const QString support = globals ? globals->systemHome.toQString() : QString();
    fullPath = BString(support + QStringLiteral("/Profiles/") + text);
}
