#include "ui/mainwindow/WindowPanels.h"

CAntKillerView::CAntKillerView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CAntKillerView"));
    setMinimumSize(160, 160);
}
