#include "ui/viewer/RedeyeToolSetting.h"

RedeyeToolSetting::RedeyeToolSetting(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    setObjectName(QStringLiteral("RedeyeToolSetting"));
    setMinimumSize(200, 80);
}

void RedeyeToolSetting::updateUI(bool) {}
