// The camera the viewer and thumbnail benchmarks' DNGs claim to come from:
// one without a built-in profile, so the develop pipe takes its colour from
// the file's own matrix. The test writer's default camera is one whose
// built-in profile the program looks for in the support folder, which no
// profile of that kind is installed in (none ships), so every render would
// log the failed look-up.
#pragma once

#include "DngTestWriter.h"

inline void useBenchCamera(dngtest::DngOptions& options)
{
    options.make = "Maker";
    options.model = "Bench Camera";
    options.uniqueCameraModel = "Maker Bench Camera";
}
