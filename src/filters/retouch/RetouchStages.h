// The creators of the retouch stages (clone spots, heal spots, red-eye
// removal), registered with the pipes' stage registry before the pipes are
// built.
#pragma once

void registerRetouchStages();
