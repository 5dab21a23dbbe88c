// The colour stages' creators, registered with the pipes' stage registry
// before the pipes are built; publishes the display state the monitor stage
// starts with.
#pragma once

void registerColorStages();
