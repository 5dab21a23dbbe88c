#include "ui/widgets/controls/HDRToolComboBox.h"

#include <QFrame>

HDRToolComboBox::HDRToolComboBox(QWidget* parent) : QComboBox(parent) {}

HDRToolComboBox::~HDRToolComboBox() = default;

void HDRToolComboBox::showPopup()
{
    QComboBox::showPopup();
    auto* container = findChild<QFrame*>();
    if (container && popupAbove)
        container->move(container->x(), container->y() - container->height());
}
