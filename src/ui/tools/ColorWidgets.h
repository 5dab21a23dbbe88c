// The colour panels the tool forms name by class.
#pragma once

void registerColorWidgets();
