// Turns the batch panel's grouping choices (a photo count, or seconds shown
// with one decimal) into the tray's group engine calls. The engine is not
// owned; the batch run later asks the same engine for the sets.
#pragma once

#include "app/scene/sources/GroupEngine.h"

class BatchGroupEngineController
{
public:
    explicit BatchGroupEngineController(GroupEngine* engine);
    virtual ~BatchGroupEngineController();

    // Switch the mode.
    void setGroupBySetsEnabled(unsigned int count);
    void setGroupByTimeEnabled(double seconds);
    // Change the threshold within the mode in force.
    void setGroupBySetsCount(unsigned int count);
    void setGroupByTimeDiff(double seconds);

    GroupEngine* groupEngine() const { return m_engine; }

    // Seconds as the engine's threshold: milliseconds truncated toward zero,
    // held as an unsigned 32-bit integer.
    static QVariant millisecondsOf(double seconds);

private:
    // Throws LogicException when no engine was given, so a panel wired before
    // its tray fails loudly instead of crashing.
    GroupEngine* engine() const;

    GroupEngine* m_engine;
};
