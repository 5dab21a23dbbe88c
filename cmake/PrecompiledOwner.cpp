// Compiled only so that the precompiled prefix header it belongs to is made once for all targets.
