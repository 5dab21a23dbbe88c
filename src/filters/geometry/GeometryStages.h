// The creators of the geometry stages and the auto-level stage, registered with
// the pipes' stage registry before the pipes are built; also installs the
// rotation hook the settings load uses.
#pragma once

void registerGeometryStages();
