// What a version's settings asset needs of its version and of the version's
// image master. The version asset is built above this folder and implements
// this mixin beside WritableVersion.
#pragma once

#include "core/base/DbID.h"
#include "tasks/assets/AssetPtr.h"

#include <QSize>

class Settings;

class SettingsVersion
{
public:
    virtual ~SettingsVersion() = default;

    // The settings changed by `change`: invalidates and re-renders what it
    // affects and marks the version modified. False when the change affects
    // no pipe stage or the version starts no re-render in its present state.
    virtual bool settingsChanged(Settings* change) = 0;
    // The version's image master.
    virtual AssetRef imageMaster() = 0;
    // Makes the master's next write rewrite the program's own sidecar, and
    // sets the master's modified flag.
    virtual void markSidecarChanged() = 0;
    // The master's full image size (mip level 0); valid once the master is.
    virtual QSize masterFullSize() = 0;
    // The catalog row that holds the version's settings, its history and
    // its current step; incomplete when the version keeps them under its
    // own id.
    virtual DbID settingsRowId() const { return DbID(); }
};
