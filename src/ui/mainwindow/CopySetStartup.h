// Start-up of the copy sets: the controller made on the main window, which
// it asks about shortcuts and which asks it in turn.
#pragma once

class TarvelMainWindow;

// Makes Globals::copySetDataController as a child of the main window, binds
// the copy sets' shortcuts on it and fills the window's copy-set hooks.
void initCopySetDataController(TarvelMainWindow* window);
