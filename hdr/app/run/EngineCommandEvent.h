// Adapts an engine command's progress callback to a ProgressDelegate: engine
// percentages become progress reports, and a cancelled delegate stops the
// command. Its creator deletes it.
#pragma once

#include "engine/base/CommandEvent.h"

class ProgressDelegate;

class EngineCommandEvent : public HDREngine::CommandEvent
{
public:
    EngineCommandEvent(int total, ProgressDelegate* delegate);

    bool progressHandler(HDREngine::ProgressData const& data) override;
    void completeHandler() override;

private:
    int m_total;
    int m_last = 0;
    ProgressDelegate* m_delegate;
};
