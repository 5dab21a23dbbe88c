// Start-up of the copy sets: the controller made on the main window, which
// it asks about shortcuts and which asks it in turn.
#pragma once

#include "ui/presets/CopySetDataModel.h"

class TarvelMainWindow;

// Makes Globals::copySetDataController as a child of the main window, binds
// the copy sets' shortcuts on it and fills the window's copy-set hooks.
void initCopySetDataController(TarvelMainWindow* window);

// The copy-set table's questions answered by the main window: who holds a
// key, the "Replace existing shortcut?" warning, and taking a key away from
// an action, a queue or a copy set.
CopySetDataModel::Hooks copySetModelHooks(TarvelMainWindow* window);
