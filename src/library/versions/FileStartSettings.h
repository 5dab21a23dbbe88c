// What a new version of an image starts from when it is not copied from
// another version: the defaults file of the image's kind and the file's own
// values (orientation, the camera's as-shot white balance, its EXIF
// metadata and its lens). The import makes every first version so, and a
// new version "from defaults" is made the same way.
#pragma once

#include "tasks/assets/AssetPtr.h"

class CameraReader;
class CameraReaderAsset;
class ExifList;
class OptionList;
class Settings;

// The "autorotate" value for an EXIF orientation: 3 -> 2, 6 -> 3, 8 -> 1,
// anything else 0.
int autorotateForOrientation(int orientation);

// The defaults file that applies: for a RAW file the camera's own, else the
// generic RAW one; for any other file the rendered one. Loaded when it
// exists and reads; otherwise the program's defaults with a base layer.
// Without a reader: the program's defaults. The result always has a base
// layer.
Settings defaultStartSettings(const AssetPtr<CameraReaderAsset>& reader);

// The file's own values on the base layer's options. Without a reader the
// white balance is 5000 K and tint 0; without EXIF the orientation is 0 and
// no metadata is copied. `lensOverwrite` is handed to the lens database.
void applyFileStartValues(OptionList* options, CameraReader* reader, ExifList* exif, bool lensOverwrite);
