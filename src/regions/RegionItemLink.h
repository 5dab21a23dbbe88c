// What a region's editing needs of the on-image item it is edited through:
// the widget side's item implements it and hands itself to the region's
// handlers along with the pointer's plain values, so the regions see
// neither the item nor its scene.
#pragma once

#include "tasks/assets/AssetPtr.h"

#include <QString>

class OptionList;
class RegionHost;
class SettingsRegion;
class VersionAsset;

class RegionItemLink
{
public:
    virtual ~RegionItemLink() = default;

    // Paints the item again soon.
    virtual void repaint() = 0;
    // Whether the pointer is over the item: a shape shows its points and
    // feather only then.
    virtual bool hovered() const = 0;
    virtual int layerId() const = 0;
    virtual int regionId() const = 0;
    virtual const AssetPtr<VersionAsset>& versionAsset() const = 0;
    // The image item the item is shown on, or null.
    virtual RegionHost* host() const = 0;
    // Pushes `region` (an edited copy, which the change takes) as an
    // undoable settings change named `text`: one layer with the item's ids
    // (and `options`, which it takes, when not null) holding only the copy
    // under the item's region id, which becomes the current region.
    virtual void pushRegionChange(SettingsRegion* region, const QString& text, OptionList* options = nullptr,
                                  bool fullRefresh = false) const = 0;
};
