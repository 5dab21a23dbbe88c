// What the workspace, the GUI event handler and the image view ask of the
// thumbnail view in the workspace's place 1; the browser implements it. The
// image view also sends it the keys it gets and follows its
// thumbPositionsChanged() signal when the browser widget has one.
#pragma once

#include "commands/undo/SelectionRecord.h"
#include "core/base/DbID.h"

#include <QList>

class WorkspaceThumbView
{
public:
    virtual ~WorkspaceThumbView() = default;

    virtual bool hasContainer() const = 0;
    virtual DbID containerId() const = 0;
    // Shows the container of that id (a new container asset for it).
    virtual void showContainer(const DbID& container) = 0;
    virtual void selectNone() = 0;
    virtual void selectNext() = 0;
    virtual void selectPrevious() = 0;
    // The records sorted by their place in the grid (the image view shows
    // them in that order); as given while the view has no grid order.
    virtual QList<SelectionRecord> screenOrder(const QList<SelectionRecord>& records) const { return records; }
};
