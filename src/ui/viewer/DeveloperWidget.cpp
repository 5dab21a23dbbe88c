#include "ui/viewer/DeveloperWidget.h"

DeveloperWidget::DeveloperWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DeveloperWidget"));
    setMinimumSize(200, 120);
}
