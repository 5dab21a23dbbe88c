// Creates the concrete region shapes by kind. The shapes are built with the
// region tools, above the settings model, which reads regions from catalog
// rows and XMP by their type word; the region tools install their factory
// at start-up. Without an installed factory no region can be created and
// readers skip region entries.
#pragma once

#include "settings/SettingsRegion.h"

class RegionFactory
{
public:
    virtual ~RegionFactory() = default;

    // A new default-constructed region of the kind (id and position -1),
    // owned by the caller; null for a kind the factory does not make.
    virtual SettingsRegion* create(SettingsRegion::RegionType type) const = 0;

    // The factory stays owned by the caller and must outlive its use; null
    // uninstalls. Installed once at start-up, read from any thread.
    static void install(const RegionFactory* factory);
    static const RegionFactory* installed();

    // A new region of the kind a type word names (compared as given), or
    // null when the word names no kind or no factory makes it.
    static SettingsRegion* createRegion(const QString& typeText,
                                        Qt::CaseSensitivity sensitivity = Qt::CaseSensitive);
};
