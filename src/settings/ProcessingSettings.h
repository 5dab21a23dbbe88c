// The snapshot of a version's settings that the image pipe reads. It is
// never changed once published; the version counts its users (per-thread
// counters, no lock on the usual path) and deletes it when the count drops
// to 0 and a newer snapshot has replaced it.
#pragma once

#include "settings/Settings.h"

class ProcessingSettings : public Settings
{
public:
    ProcessingSettings() : Settings(false) {}
    explicit ProcessingSettings(const Settings* source) : Settings(source) {}
    ~ProcessingSettings() override = default;

    int useCount = 0;
};
