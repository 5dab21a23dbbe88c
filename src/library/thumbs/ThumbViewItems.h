// What the sidecar status walk needs of a thumbnail view: the versions of
// the items it shows, by their container entry. The thumbnail browser's view
// implements it.
#pragma once

#include "core/base/DbID.h"
#include "tasks/assets/AssetPtr.h"

#include <QMap>

class VersionAsset;

class ThumbViewItems
{
public:
    virtual ~ThumbViewItems() = default;
    // The view's items in key order, as the view last published them to
    // its workers (never waiting for the GUI thread's placement); an item
    // without a version maps to a null handle.
    virtual QMap<HID, AssetPtr<VersionAsset>> itemVersions() = 0;
};
