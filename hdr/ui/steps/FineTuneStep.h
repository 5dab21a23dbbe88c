// Step 3 of the navigator, "Fine-Tune": the window around the control panel
// and the core that changes the picture, the six on-image tool controllers
// handed to the panel, and the wiring between the undo records, the
// notifiee, the pivot, the window and the panel. It is the last step and
// hands nothing on.
#pragma once

#include "app/scene/sources/Navigator.h"
#include "ui/steps/FineTuneWindow.h"

class FineTuneCore;
class FineTuneHDRImageScenePivot;
class StatusBar;

class FineTuneNavigateItem : public NavigateItem, public ForwardNotifiable, public BackwardNotifiable
{
    Q_OBJECT
    Q_INTERFACES(ForwardNotifiable BackwardNotifiable)
public:
    FineTuneNavigateItem();
    ~FineTuneNavigateItem() override;

    HDRImageScenePivot* pivot() const override;
    QWidget* itemWidget() const override;
    FineTuneWindow const& window() const { return m_window; }
    FineTuneCore* core() const { return m_core; }
    FineTuneHDRImageScenePivot* finePivot() const;
    StatusBar* statusBar() const { return m_window.statusBar(); }

    // Starts the worker, recomputes the chart and resets the panel.
    void afterForwardNavigateIn() override;
    void beforeForwardNavigateOut() override {}
    void forwardTransfer(NavigateItem*) override {}
    void afterBackwardNavigateIn() override {}
    // Clears the history, stops the worker and empties the image cache.
    void beforeBackwardNavigateOut() override;
    void backwardTransfer(NavigateItem*) override {}

protected:
    // The program's quit stops the worker before the core can go.
    bool event(QEvent* event) override;

private:
    FineTuneWindow m_window;
    FineTuneCore* m_core;
};
