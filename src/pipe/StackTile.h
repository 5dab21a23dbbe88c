// One tile of a tile stack as the pipe's filters and the OpenCL manager see
// it: a task that walks its tile through the steps of its pipe. The tile
// stack and the walk itself build on this.
#pragma once

#include "tasks/TmTask.h"

class StackTile : public TmTask
{
public:
    // The form of a tile's pixels between two steps.
    enum PixelFormat {
        eOpenCLFormat = 0, // float planar CImage, in host or device memory
        e16BitFormat = 1,  // 16-bit planar BImage
    };

    // Work this tile submitted to OpenCL has completed; called on a thread of
    // the OpenCL implementation with the OpenCL manager's lock held.
    virtual void clCompleteCallback() {}
};
