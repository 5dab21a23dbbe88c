#include "app/base/DesktopService.h"

#include <QDesktopServices>

DesktopService::DesktopService() = default;

bool DesktopService::openUrl(QUrl const& url)
{
    return QDesktopServices::openUrl(url);
}
