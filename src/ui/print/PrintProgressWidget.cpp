#include "ui/print/PrintProgressWidget.h"

PrintProgressWidget::PrintProgressWidget(QWidget* parent) : QWidget(parent)
{
    setupUi(this);
}
