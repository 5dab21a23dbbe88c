// What the soft-proofing menus need of the window: the application look,
// the main window's toggle, and a changed display setting published to the
// monitor stage with the clipping warning the window's action holds. The
// viewer re-renders on the published state once it shows images.
#pragma once

#include "filters/color/ColorStages.h"

class QAction;

class WindowSoftProofingHooks : public DisplayStateHooks
{
public:
    // `clippingWarning`: the "Toggle Clipping Warning" action, not owned.
    explicit WindowSoftProofingHooks(QAction* clippingWarning);

    void applyStyle(QWidget* widget) override;
    void guiSettingsChanged() override;

private:
    QAction* m_clippingWarning;
};
