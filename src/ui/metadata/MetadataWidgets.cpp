#include "ui/metadata/MetadataWidgets.h"

#include "ui/metadata/CMetadataWidget.h"
#include "ui/tools/CustomWidgetFactory.h"

#include <QString>

void registerMetadataWidgets()
{
    CustomWidgetFactory::registerClass(QStringLiteral("CMetadataWidget"),
                                       [](QWidget* parent) -> QWidget* { return new CMetadataWidget(parent); });
}
