// A fine-tune core as the step builds it, over a status bar and a chart view
// of its own, with an initial record, the worker started and the record
// replay standing in for the control panel; pictures whose every sample is a
// function of its place.
#pragma once

#include "RecordReplay.h"

#include "app/images/HDRImage.h"
#include "ui/steps/FineTuneCore.h"
#include "ui/widgets/views/AreaChartView.h"
#include "ui/widgets/controls/StatusBar.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace uitest {

// Odd sizes welcome; a reddish spot round (20, 15) for the red eye.
HDRImage finePicture(int width, int height, HDRImageFormat format);
// A copy with pixels of its own.
HDRImage deepCopy(HDRImage const& image);
// Every sample, then the width.
std::vector<int> samplesOf(HDRImage const& image);
// The 8-bit preview's samples, as the saved files hold them.
std::vector<int> previewSamples(HDRImage const& image);
// An 8-bit RGB TIFF's samples read by libtiff; empty when it is not one.
std::vector<int> tiffSamples(QString const& path, int* width, int* height);
// Runs events until `done` or the time is up; says whether `done`.
bool waitFor(std::function<bool()> const& done, int timeoutMs = 20000);

class FineTuneRig
{
public:
    // Without `replayTools` the tool records are left to the tool controllers.
    explicit FineTuneRig(HDRImage const& initial, bool start = true, bool replayTools = true);
    ~FineTuneRig();

    FineTuneCore& core() { return *m_core; }
    FineTuneHDRImageScenePivot* pivot() const;
    PreprocessingTaskQueue* queue() const;
    FineTuneAsyncAdjustmentDoingController* controller() const;
    UndoRecords* records() const;
    AdjustmentEngines const& engines() const;
    ToolsEngines const& tools() const;

    // Leaves the undone and redone records to a real control panel.
    void dropReplay() { m_replay.reset(); }

    // Waits until the queue is idle.
    bool idle(int timeoutMs = 20000);

    StatusBar bar;
    AreaChartView chart;

private:
    std::unique_ptr<FineTuneCore> m_core;
    std::unique_ptr<RecordReplay> m_replay;
};

} // namespace uitest
