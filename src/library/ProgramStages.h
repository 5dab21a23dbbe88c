// The stage creators of the program's pipes and the version children the
// stages ask for, registered in one place so that the program at start-up
// and a test rendering through the real pipes register the same ones.
#pragma once

// Registers every stage creator (raw, colour, geometry, tone, retouch,
// automatic correction and noise stages), the raw-data assets and the
// version's automatic-correction children. Call before the first pipe is
// built (Pipe::instance and its siblings); calling again changes nothing.
void registerProgramStages();

// The version's children the program makes (the automatic-correction
// analyses, the plug-in data, the writers and the substitute images)
// installed again, over
// whatever was installed in their slots since.
void installProgramVersionChildren();
