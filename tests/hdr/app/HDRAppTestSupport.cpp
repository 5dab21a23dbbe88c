#include "HDRAppTestSupport.h"

#include <QDir>

namespace hdrtest {

QString screenshotPath(QString const& name)
{
    const QString dir = qEnvironmentVariable("ZANDREL_SCREENSHOT_DIR", QDir::currentPath() + "/screenshots");
    QDir().mkpath(dir);
    return dir + "/" + name;
}

} // namespace hdrtest
