#include "ui/workspace/UberPopupMenu.h"

#include "ui/frame/UberWindow.h"

UberPopupMenu::UberPopupMenu(UberWindow* window, QWidget* parent, const char* name) : QMenu(parent), m_window(window)
{
    if (name)
        setObjectName(QLatin1String(name));
}

UberPopupMenu::~UberPopupMenu() = default;

void UberPopupMenu::initMenu()
{
}

void UberPopupMenu::updateMenu()
{
}
