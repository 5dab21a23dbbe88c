// The style sheets and images of the step windows' widgets (":/resources/"),
// registered once before the first widget that needs them.
#pragma once

void initHDRUIResources();
