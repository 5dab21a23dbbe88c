// What the soft-proofing menu needs of the windows above it: the program
// installs one set of hooks (the colour stages do, so a display setting
// change re-renders), tests a fake. The default does nothing. Kept apart from
// the menu itself, so the stages below the widgets can install hooks without
// linking any widget code.
#pragma once

#include <QObject>

class QWidget;

class SoftProofingHooks : public QObject
{
    Q_OBJECT

public:
    // The application style for a new menu.
    virtual void applyStyle(QWidget* widget);
    // The display settings changed: the top window's image view re-renders.
    virtual void guiSettingsChanged();

    // The hooks of every menu made later (null: the default, which does
    // nothing); not owned.
    static void install(SoftProofingHooks* hooks);
    static SoftProofingHooks* current();
    static bool isInstalled();

signals:
    // The main window's soft-proofing toggle.
    void handleToggleSoftProofing(bool checked);
};
