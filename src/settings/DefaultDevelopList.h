// The default develop values: every option of the factory table at its
// default, with the metadata options left out. Settings whose base layer
// lacks options are filled from it. Built on first use, once the factory
// option tables are final, and never changed afterwards, so any thread may
// read it.
#pragma once

class OptionList;

namespace DefaultDevelopList {
const OptionList* instance();
}
