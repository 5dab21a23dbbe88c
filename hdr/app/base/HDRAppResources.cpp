#include "app/base/HDRAppResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static bool registerHDRAppResources()
{
    Q_INIT_RESOURCE(hdr_app);
    return true;
}

void initHDRAppResources()
{
    static const bool registered = registerHDRAppResources();
    (void)registered;
}
