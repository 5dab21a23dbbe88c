// Registers ZandrelHDR's custom Qt event types and meta-types. The program
// calls it once at start-up and every HDR test executable before its tests:
// static initialisers in a static library may be dropped by the linker, and
// preferred event numbers may collide, so code only compares with the
// registered values the event classes hold.
#pragma once

void registerHDRTypes();
