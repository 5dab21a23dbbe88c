#include "ui/widgets/controls/UIResources.h"

#include <QtGlobal>

static void registerHDRUIResourceFile()
{
    Q_INIT_RESOURCE(hdr_ui);
}

void initHDRUIResources()
{
    static const bool done = (registerHDRUIResourceFile(), true);
    Q_UNUSED(done);
}
