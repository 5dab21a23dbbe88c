// What a region item needs of the image item it is shown on: the live
// refresh while a region is edited, and the image tool bar's cursor mode,
// which decides whether regions are drawn. The viewer's image item
// implements it; region items find it as the parent of their parent.
#pragma once

class RegionHost
{
public:
    // The image tool bar's modes that draw regions: 1 pans, 7 to 10 are
    // the region tools.
    enum CursorMode : int {
        ePan = 1,
        eCircle = 7,
        ePolygon = 8,
        eCurve = 9,
        eBrush = 10,
    };

    static bool isRegionTool(int mode) { return mode >= eCircle && mode <= eBrush; }

    virtual ~RegionHost() = default;
    // Sends a refresh of the live region change soon (debounced).
    virtual void scheduleChange() = 0;
    virtual int cursorMode() const = 0;
};
