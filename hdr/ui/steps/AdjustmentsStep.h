// Step 2 of the merge and single-RAW modes, "HDR Adjustments": it composes
// step 1's sources in the background, lets the user tone-map and white-
// balance the preview and pick presets, and on going forward hands the
// full-size 16-bit render to step 3 as its first state.
#pragma once

#include "app/scene/phases/AdjustmentsHDRImageScenePivot.h"
#include "app/scene/sources/Navigator.h"
#include "ui/steps/AdjustmentsWindow.h"

#include <QSize>

#include <functional>

class AdjustmentsCore;

class AdjustmentsNavigateItem : public NavigateItem, public ForwardNotifiable, public BackwardNotifiable
{
    Q_OBJECT
    Q_INTERFACES(ForwardNotifiable BackwardNotifiable)
public:
    AdjustmentsNavigateItem();
    ~AdjustmentsNavigateItem() override;

    HDRImageScenePivot* pivot() const override;
    QWidget* itemWidget() const override;
    AdjustmentsHDRImageScenePivot* phasePivot() const;
    AdjustmentsWindow const& window() const { return m_window; }
    AdjustmentsLeftDockWidget* dock() const { return m_window.leftDock(); }
    AdjustmentsCore* core() const { return m_core; }

    // The panel's reset; the preview cache is emptied and stamped.
    void afterForwardNavigateIn() override;
    void beforeForwardNavigateOut() override {}
    // The full-size render into step 3's undo pivot; InvalidArgumentException
    // "not supported pivot for forward transfer" for any other pivot.
    void forwardTransfer(NavigateItem* next) override;
    // Halves the preview of a picture over twice the screen, then renders
    // the preview again behind the processing dialog.
    void afterBackwardNavigateIn() override;
    void beforeBackwardNavigateOut() override;
    void backwardTransfer(NavigateItem*) override {}

    // The available size of the primary screen; tests replace it.
    using ScreenSize = std::function<QSize()>;
    static ScreenSize& screenSize();

protected:
    // Step 1's ComposeEvent starts the compose and answers with a
    // CollectEvent.
    bool event(QEvent* event) override;

private:
    void updateOptimizationRect();

    AdjustmentsWindow m_window;
    AdjustmentsCore* m_core;
};
