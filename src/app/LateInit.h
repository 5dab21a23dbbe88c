// The steps of the global state's late initialisation, in the order in which
// each relies on the ones before it. Subsystems still to be built add their
// steps here as they land: the workspace mode layouts, the batch
// and print queue lists.
#pragma once

class Globals;

void registerLateInitSteps(Globals& globals);
