// Helpers of the shell tests: images filled with one value, and a tool that
// records what the scene tells it.
#pragma once

#include "HDRAppTestSupport.h"

#include "app/images/HDRImage.h"
#include "app/tools/HDRTool.h"

#include <QGraphicsItem>
#include <QStringList>

#include <cstring>

namespace hdrtest {

inline HDRImage filledImage(int width, int height, HDRImageFormat format = Format8Bit, unsigned char value = 128)
{
    HDRImage image(width, height, format);
    std::memset(image.bits(), value, size_t(image.imageData().stride()) * size_t(height));
    return image;
}

class RecordingTool : public HDRTool, public QGraphicsItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)
public:
    QStringList calls;
    QRectF target;
    QRectF visible;
    int zoom = -1;
    QCursor cursor{Qt::CrossCursor};

    QCursor toolCursor() const override { return cursor; }
    void onZoomFactorChanged(int z) override
    {
        zoom = z;
        calls << QStringLiteral("zoom");
    }
    void onVisibleSceneRectChanged(QRectF const& r) override { visible = r; }
    void onAttached() override { calls << QStringLiteral("attached"); }
    void onDetached() override { calls << QStringLiteral("detached"); }
    void onTargetRectChanged(QRectF const& r) override
    {
        target = r;
        calls << QStringLiteral("target");
    }
    void onPreviewImageChanged(HDRPreviewImage const&) override { calls << QStringLiteral("preview"); }

    // A tool item larger than any test image: the scene must not grow with it.
    QRectF boundingRect() const override { return QRectF(-500, -500, 5000, 5000); }
    void paint(QPainter*, QStyleOptionGraphicsItem const*, QWidget*) override {}
};

} // namespace hdrtest
