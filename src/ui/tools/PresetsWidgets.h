// The preset panels the tool forms name by class.
#pragma once

void registerPresetsWidgets();
