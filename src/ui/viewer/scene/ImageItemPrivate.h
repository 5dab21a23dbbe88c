// The image item's state, shared by the files that implement it (the item,
// its click tools and its profiler menu); nothing else includes it.
#pragma once

#include "library/versions/VersionAsset.h"
#include "tasks/assets/AssetPtr.h"
#include "ui/viewer/scene/ImageItem.h"

#include <QRect>
#include <QRectF>
#include <QSize>
#include <QTimer>
#include <QTransform>

#include <functional>

class ImageViewportItem;
class ReadyWait;
class ViewImage;

struct ImageItem::Private
{
    virtual ~Private() = default;

    AssetPtr<VersionAsset> version;
    ViewImage* viewImage = nullptr;
    ImageViewportItem* viewportItem = nullptr;
    bool animationMode = false;
    // In an animation: the step shown has rested (no newer one came for a
    // while) and is rendered as a zoom that is not animated.
    bool restingStep = false;
    QTimer restTimer;
    // The last paint of the animation had no frame at hand that covers its
    // view and waited for a frame of its own.
    bool animationRenders = false;
    bool paintedSinceChange = false;
    bool active = true;
    QSize imageSize{-1, -1};
    int orientation = 0;
    QSize previousImageSize{-1, -1};
    int previousOrientation = 0;
    double previousRotateAngle = 0;
    bool previousCropToolActive = false;
    QRectF bounds{0, 0, 0, 0};
    QRect imageRect;
    bool cropToolActive = false;
    double rotateAngle = 0;
    QTransform viewportTransform;
    QSize viewportSize{-1, -1};
    ReadyWait* pendingReadyWait = nullptr;
    // setImage and paint wait with the event loop running: a newer setImage
    // overtakes an older one, and a paint reached from inside a paint's wait
    // is skipped.
    quint64 setImageGeneration = 0;
    // The generation whose first part of setImage is done and whose rest is
    // due; 0 for none.
    quint64 finishGeneration = 0;
    int setImageWaits = 0;
    bool painting = false;
    bool drewFrame = false;
    int tilesWrittenDuringWait = 0;
    std::function<QSizeF(double)> expectedPlace;
    std::function<void(QPainter&, const QRect&)> backgroundFill;
};
