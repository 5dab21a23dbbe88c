// What the image item keeps of the region items it shows: the items of the
// current layer by layer and region id, the layer shown, the surface that
// carries them and the debounce of the live refresh while one is edited.
#pragma once

#include "regions/RegionHost.h"

#include <QMap>
#include <QTimer>

#include <memory>

class RegionSurfaceItem;
class SettingsRegionItem;

struct ImageItemRegions
{
    // Items stored under their layer; every one is a child of the surface.
    QMap<int, QMap<int, SettingsRegionItem*>> regionItems;
    // -1 when no layer's items are shown.
    int regionLayer = -1;
    RegionSurfaceItem* surface = nullptr;
    QTimer changeTimer;
    int cursorMode = RegionHost::ePan;
    // A drag whose press the image item took and handed to the brush.
    bool brushDrag = false;
};
