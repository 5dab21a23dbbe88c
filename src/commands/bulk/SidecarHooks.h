// Connects the library's sidecar code to the command layer: the own-sidecar
// writer becomes the masters' writer and shows its failures on the command
// hub's large overlay, and a metadata reload pushes its changes onto the
// command hub's undo stack.
#pragma once

class Commander;

namespace SidecarHooks {

// Start-up, once the command hub exists; tests give a hub of their own.
void install(Commander* hub);

} // namespace SidecarHooks
