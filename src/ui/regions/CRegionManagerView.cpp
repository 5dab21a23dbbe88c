#include "ui/regions/CRegionManagerView.h"

CRegionManager::CRegionManager(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("CRegionManager"));
}

CRegionManagerView::CRegionManagerView(CRegionManager* manager, QWidget* parent)
    : QWidget(parent), m_manager(manager)
{
    setObjectName(QStringLiteral("CRegionManagerView"));
    setMinimumSize(220, 160);
}

void CRegionManagerView::changeCursorMode(TarvelToolBar::cursorModes mode)
{
    m_mode = mode;
}
