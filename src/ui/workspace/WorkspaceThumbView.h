// What the workspace and the GUI event handler ask of the thumbnail view in
// the workspace's place 1; the browser implements it.
#pragma once

#include "core/base/DbID.h"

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
};
