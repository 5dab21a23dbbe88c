// The keyboard modifiers held at the moment of the call (not from an event);
// start-up reads them to offer its recovery options. The platform's live
// modifier state is asked through the GUI application; without one (a
// command-line or test process) no key counts as held.
#pragma once

bool shiftKeyPressed();
bool altKeyPressed();
bool controlKeyPressed();
