#include "ui/base/UiResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerUiResources()
{
    Q_INIT_RESOURCE(zandrel_ui);
}

void ensureUiResources()
{
    static const bool registered = (registerUiResources(), true);
    Q_UNUSED(registered);
}
