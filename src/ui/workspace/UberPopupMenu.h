// The context menu base of the workspace's panels, made for one workspace
// window. Panels add their own entries; the panel submenu that lets the
// user show and hide panels comes with the tool boxes that hold them, so
// until a menu carries one, preparing the menu changes nothing.
#pragma once

#include <QMenu>

class UberWindow;

class UberPopupMenu : public QMenu
{
    Q_OBJECT
public:
    UberPopupMenu(UberWindow* window, QWidget* parent, const char* name);
    ~UberPopupMenu() override;

    UberWindow* uberWindow() const { return m_window; }
    // Where a panel adds its entries once; nothing here.
    virtual void initMenu();
    // Called before every popup; nothing while the menu has no panel
    // submenu.
    virtual void updateMenu();

private:
    // The workspace outlives its panels' menus.
    UberWindow* m_window;
};
