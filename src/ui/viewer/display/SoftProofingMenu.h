// The menu that picks the soft-proofing profile: a submenu of the menu bar,
// and the menu of the soft-proof button in the colour status strip, where
// its own action also switches soft proofing on and off.
#pragma once

#include "color/SoftProofingHooks.h"

#include <QMenu>
#include <QObject>

class QAction;
class QWidget;

class SoftProofingMenu : public QMenu
{
    Q_OBJECT

public:
    SoftProofingMenu(const QString& title, QWidget* parent);

    // On the status strip's button the menu's own action is a checkable
    // toggle showing whether soft proofing is on.
    void setIsOnToolbar(bool onToolbar);
    bool isOnToolbar() const { return m_isOnToolbar; }

public slots:
    // A profile was chosen.
    void triggered(QAction* action);
    // Lists the controller's profiles, the current one checked.
    void aboutToShow();
    // The menu's own action.
    void triggered(bool checked);
    void toggleSoftProofing(bool checked);

private:
    bool m_isOnToolbar = false;
};
