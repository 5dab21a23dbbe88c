#include "ui/tools/PresetsWidgets.h"

#include "ui/presets/CPresetsWidget.h"
#include "ui/tools/CustomWidgetFactory.h"

void registerPresetsWidgets()
{
    CustomWidgetFactory::registerClass(QStringLiteral("CPresetsWidget"),
                                       [](QWidget* parent) -> QWidget* { return new CPresetsWidget(parent); });
}
