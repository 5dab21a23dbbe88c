// The interpreter's headers, included where Qt's `slots` macro may already
// be defined (the interpreter's headers use the word as a field name).
#pragma once

#pragma push_macro("slots")
#undef slots
#include <Python.h>
#pragma pop_macro("slots")
