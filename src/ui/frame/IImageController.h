// What a basic image view asks of whoever drives it: the version it shows,
// the image's size and zoom, and the renderer that paints it.
#pragma once

#include "tasks/assets/AssetPtr.h"

#include <QRect>
#include <QSize>

class CBasicImageView;
class IImageController;
class QPainter;
class VersionAsset;
class ViewImage;
class ViewImageAsset;

class IImageRenderer
{
public:
    virtual ~IImageRenderer() = default;
    virtual void paint(QPainter& painter, const QRect& rect) = 0;
    // Null while no controller is set.
    virtual IImageController* controller() = 0;
};

class IImageController
{
public:
    virtual ~IImageController() = default;
    // Null while nothing is shown.
    virtual AssetPtr<VersionAsset> versionAsset() = 0;
    virtual CBasicImageView* imageView() = 0;
    virtual ViewImage* viewImage() = 0;
    virtual ViewImageAsset* viewImageAsset() = 0;
    virtual double zoom() = 0;
    // -1 in a dimension when unknown.
    virtual QSize imageSize() = 0;
    virtual void viewResized() = 0;
    // Null while nothing can be painted.
    virtual IImageRenderer* imageRenderer() = 0;
};
