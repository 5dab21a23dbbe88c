// The tone and detail stages' creators, registered with the pipes' stage
// registry before the pipes are built.
#pragma once

void registerToneStages();
