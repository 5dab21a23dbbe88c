// What the merge step's control panel asks of the ghost brush.
#pragma once

#include "app/images/ImageMasks.h"
#include "app/images/PreviewBrushData.h"

#include <QColor>
#include <QList>

class PreviewBrushEngineController
{
public:
    enum BrushState {
        NoBrush = 0,
        BrushIn = 1,
        BrushOut = 2,
        Erase = 3,
    };

    virtual ~PreviewBrushEngineController();
    virtual void setBrushState(BrushState state) = 0;
    virtual void setBrushInColor(QColor const& color) = 0;
    virtual void setBrushOutColor(QColor const& color) = 0;
    virtual void setBrushSize(int size) = 0;
    virtual void setBrushStrokeEnabled(bool on) = 0;
    virtual BrushState brushState() const = 0;
    // Snapshots for the merge, one per source in source order.
    virtual QList<ImageMasks> masks() = 0;
    virtual QList<PreviewBrushData> brushData() const = 0;
    virtual bool hasBrushData() const = 0;
    virtual void setBrushData(QList<PreviewBrushData> const& records) = 0;
    virtual void clearAll() = 0;
};
