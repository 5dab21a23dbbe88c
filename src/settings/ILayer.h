// Common base of layers and regions, so that views offering both (the layer
// panel's context menus) can hold either and tell them apart by type.
#pragma once

class ILayer
{
public:
    virtual ~ILayer() = default;
};
