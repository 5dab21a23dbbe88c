// A stand-in host for the presets list: it renders a flat picture whose grey
// is the preset's vibrance (optionally held at a gate), keeps the values the
// list reads and records what the list applies.
#pragma once

#include "app/controllers/adjust/AdjustmentsEngineController.h"
#include "app/options/ExternalOptimizationParams.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>

class PresetsScene;

namespace uitest {

class RecordingPresetsProxy : public AdjustmentsEngineControllerProxy
{
public:
    HDRImage apply(ExternalOptimizationParams const& params, QSize const& size) override;
    void delegateApply(ExternalOptimizationParams const& params) override { applied << params; }
    ExternalOptimizationParams delegateGet() const override { return current; }

    // While closed, renders wait (at most 10 s); holdAfter lets `renders`
    // more through first.
    void closeGate();
    void holdAfter(int renders);
    void openGate();

    ExternalOptimizationParams current;
    QList<ExternalOptimizationParams> applied;
    std::atomic<int> renders{0};

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_closed = false;
    int m_passing = 0;
};

// A preset file whose only value is the vibrance.
QByteArray presetBytes(int vibrance);
bool writePreset(QString const& path, int vibrance);
// Delivers events until the scene has nothing pending and the pool is idle
// (10 s at most).
bool settlePresets(PresetsScene* scene);

} // namespace uitest
