// Opens an address (a web page or a folder) with the desktop's default
// handler. Callers make one on the stack for each call.
#pragma once

#include <QUrl>

class DesktopService
{
public:
    DesktopService();
    // Whether the system accepted the address.
    bool openUrl(QUrl const& url);
};
