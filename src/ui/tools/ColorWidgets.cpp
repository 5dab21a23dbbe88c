#include "ui/tools/ColorWidgets.h"

#include "ui/color/CSelectiveColorWidget.h"
#include "ui/color/InputProfileWidget.h"
#include "ui/tools/CustomWidgetFactory.h"

void registerColorWidgets()
{
    CustomWidgetFactory::registerClass(QStringLiteral("CSelectiveColorWidget"),
                                       [](QWidget* parent) -> QWidget* { return new CSelectiveColorWidget(parent); });
    CustomWidgetFactory::registerClass(QStringLiteral("InputProfileWidget"),
                                       [](QWidget* parent) -> QWidget* { return new InputProfileWidget(parent); });
}
