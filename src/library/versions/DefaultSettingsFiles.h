// The default settings files in the user folder's "defaults" folder: one
// for all RAW files ("DefaultRaw.xmp"), one per camera model ("DefaultRaw"
// + make-and-model + ".xmp"), one for rendered files ("DefaultRendered.xmp"),
// and the family the reset-all command uses ("ResetAllSettings…"). Each
// holds the settings text Settings::writeToString writes. These functions
// name the files, tell whether one exists, load and save them, and work out
// the state of the three save-as-default menu commands.
//
// The per-camera part of a name comes from CameraReader::makeAndModelKey,
// for a reader and for the make and model the catalog stores alike, and
// holds only ASCII letters, digits and "_": a name always stays one file
// inside the defaults folder. Failures go to the debug log; callers fall
// back or report in their own words.
#pragma once

#include "core/base/BString.h"
#include "core/base/DbID.h"
#include "tasks/assets/AssetPtr.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>

class CameraReaderAsset;
class Settings;

// The defaults file of a master: "DefaultRendered.xmp" for a file that is
// not RAW; for a RAW file the camera's own file when `perCamera` (whether or
// not it exists), else "DefaultRaw.xmp". Empty without a camera reader.
// Waits for the reader asset.
BString defaultsName(AssetPtr<CameraReaderAsset> reader, bool perCamera);
// Whether the file exists in the defaults folder.
bool defaultsExists(BString const& name);
// The defaults file that applies to each version, from its master's camera
// reader name and its EXIF make and model as the catalog stores them. False
// when a catalog query fails (names made so far stay) or for an empty list.
bool defaultsNames(QList<DbID> const& versions, QMap<DbID, BString>& names);
// The same for the files of the reset-all command.
bool ResetAllSettingsNames(QList<DbID> const& versions, QMap<DbID, BString>& names);
// Reads the file into `settings` and fills the base layer's absent options
// with their defaults: 0 on success (also for a file without settings in
// it), -1 when the file is missing, unreadable or empty, 1 when the
// settings reader fails, or the XMP toolkit's error number.
int loadDefaults(Settings* settings, BString const& name);
// Writes the settings text to the file, replacing it whole: 0, or -1.
int saveDefaults(Settings* settings, BString const& name);
// loadDefaults' reader, for any settings file given by its path.
int loadSettingsFile(Settings* settings, QString const& path);

// Which of the three save-as-default commands can be used.
struct DefaultsActionStates
{
    bool raw = false;      // "Save as RAW default settings..."
    bool camera = false;   // "Save as camera default settings..."
    bool rendered = false; // "Save as rendered default settings..."
};
// Waits for the reader asset: a RAW file enables the first two, another
// file the third, no reader none.
DefaultsActionStates defaultsActionStates(AssetPtr<CameraReaderAsset> reader);
// The main window installs what applies the states to its actions; null
// uninstalls. Until then toggleDefaultsActions only works them out.
void setDefaultsActionsApplier(std::function<void(const DefaultsActionStates&)> applier);
void toggleDefaultsActions(AssetPtr<CameraReaderAsset> reader);
