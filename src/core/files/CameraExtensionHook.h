// Lets core's file-name helpers ask the camera reader registry, which is
// built above core, whether a file name carries an extension some camera
// reader is registered for. The registry installs its test once at start-up;
// until then (and in processes without readers) no extension is supported.
#pragma once

#include <QString>

namespace CameraExtensionHook {

// Takes a file name (or path); true when a registered reader handles the text
// after its last ".".
using Test = bool (*)(const QString& fileName);

// Installs `test`, or removes the installed one with null. Thread-safe.
void install(Test test);

bool supportedExtension(const QString& fileName);

} // namespace CameraExtensionHook
