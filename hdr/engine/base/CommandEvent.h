// The callback through which an engine command reports progress and learns
// that it should stop. The engines stay free of Qt: whoever drives them (the
// application's task framework) adapts this to its own progress reporting.
#pragma once

#include <cstdint>

namespace HDREngine {

// One progress report of a command, in percent done (0 to 100).
struct ProgressData
{
    ProgressData(std::uint32_t progress = 0) : m_progress(progress) {}

    std::uint32_t m_progress;
};

class CommandEvent
{
public:
    CommandEvent();
    virtual ~CommandEvent();

    // False asks the command to stop; the command then sets m_stopped and
    // tests it before each further stage.
    virtual bool progressHandler(ProgressData const& data) = 0;
    virtual void completeHandler() = 0;

    bool m_stopped;
};

} // namespace HDREngine
