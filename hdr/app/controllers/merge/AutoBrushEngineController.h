// What the merge step's control panel asks of the automatic ghost detection.
#pragma once

#include "app/images/PreviewBrushData.h"

#include <QList>

class AutoBrushEngineController
{
public:
    virtual ~AutoBrushEngineController();
    // One brush record per merge source, in the merge list's order.
    virtual QList<PreviewBrushData> apply() = 0;
};
