// Switches the cursor mode of the image tool bar of the top browser window
// (pan, click white balance, the curves' point tools, ...), a value of
// TarvelToolBar::cursorModes. A temporary mode is stacked over the current
// one and ends when the mouse is released.
#pragma once

// False, logged, when there is no top window.
bool setImageCursorMode(int mode, bool temporary);
