// Makes the keyword panels known to the tool forms' widget factory; called
// once at start-up, before the first tool form loads.
#pragma once

void registerKeywordWidgets();
