// The creators of the geometry stages and the auto-level stage, registered with
// the pipes' stage registry before the pipes are built.
#pragma once

void registerGeometryStages();
