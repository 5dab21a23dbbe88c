// The menu that picks the soft-proofing profile: a submenu of the menu bar,
// and the menu of the soft-proof button in the colour status strip, where
// its own action also switches soft proofing on and off.
#pragma once

#include <QMenu>
#include <QObject>

class QAction;
class QWidget;

// What the menu needs of the windows above it; the program installs one,
// tests a fake. The default does nothing.
class SoftProofingHooks : public QObject
{
    Q_OBJECT

public:
    // The application style for a new menu.
    virtual void applyStyle(QWidget* widget);
    // The display settings changed: the top window's image view re-renders.
    virtual void guiSettingsChanged();

signals:
    // The main window's soft-proofing toggle.
    void handleToggleSoftProofing(bool checked);
};

class SoftProofingMenu : public QMenu
{
    Q_OBJECT

public:
    SoftProofingMenu(const QString& title, QWidget* parent);

    // On the status strip's button the menu's own action is a checkable
    // toggle showing whether soft proofing is on.
    void setIsOnToolbar(bool onToolbar);
    bool isOnToolbar() const { return m_isOnToolbar; }

    // The hooks of every menu made later (null: the default, which does
    // nothing); not owned.
    static void setHooks(SoftProofingHooks* hooks);
    static SoftProofingHooks* hooks();
    static bool hooksInstalled();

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
