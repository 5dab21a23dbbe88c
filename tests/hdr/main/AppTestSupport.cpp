#include "AppTestSupport.h"

#include "core/state/Globals.h"

#include <QSettings>

namespace hdrmain {

void setWelcome(QString const& value)
{
    QSettings settings(QStringLiteral("Moxlet"), QStringLiteral("Zandrel HDR"));
    if (value.isEmpty())
        settings.remove(QStringLiteral("welcome"));
    else
        settings.setValue(QStringLiteral("welcome"), value);
    settings.sync();
}

void useSourceSupportFiles()
{
    Globals::setSourceSupportFolder(QStringLiteral(ZANDREL_SOURCE_RESOURCES));
}

} // namespace hdrmain
