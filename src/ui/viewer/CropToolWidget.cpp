#include "ui/viewer/CropToolWidget.h"

CropToolWidget::CropToolWidget(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    setObjectName(QStringLiteral("CropToolWidget"));
    setMinimumSize(200, 120);
}

void CropToolWidget::fitCrop() {}

void CropToolWidget::reloadSettings() {}

void CropToolWidget::updateUI(bool) {}
