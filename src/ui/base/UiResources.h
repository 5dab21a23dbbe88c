// The style sheet, icons and images of the interface are compiled into this
// library. A static library's resources are registered only when something
// asks for them, so every user of ":/images/..." or ":/stylesheets/..." calls
// this first (cheap after the first call).
#pragma once

void ensureUiResources();
