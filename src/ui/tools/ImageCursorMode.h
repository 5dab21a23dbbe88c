// Switches the cursor mode of the image tool bar of the top browser window
// (pan, click white balance, the curves' point tools, ...). The tool bar is
// reached through its setCursorMode(int mode, bool temporary) slot, by name,
// so that the tools do not depend on how the tool bar is built. A temporary
// mode is stacked over the current one and ends when the mouse is released.
#pragma once

// False, logged, when there is no top window or its tool bar takes no modes.
bool setImageCursorMode(int mode, bool temporary);
