// Where the user's develop presets live: the user folder + "/Presets". The
// presets panel owns this folder; until it exists this helper answers for it.
#pragma once

#include <QString>

namespace PresetsHome {

// The presets folder (absolute; not created here).
QString folder();

} // namespace PresetsHome
