// The application library's built-in resources (cursors, style sheets,
// icons). A static library's resources register only when something names
// them: code that loads one calls this first.
#pragma once

void initHDRAppResources();
