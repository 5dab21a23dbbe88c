// What a basic image view asks of whoever drives it: the image's size, the
// renderer that paints it, and, for the slideshow, playing and stepping.
#pragma once

#include <QRect>
#include <QSize>

class QPainter;

class IImageRenderer
{
public:
    virtual ~IImageRenderer() = default;
    virtual void paint(QPainter& painter, const QRect& rect) = 0;
};

class IImageController
{
public:
    virtual ~IImageController() = default;
    // -1 in a dimension when unknown.
    virtual QSize imageSize() = 0;
    virtual void viewResized() = 0;
    // Null while nothing can be painted.
    virtual IImageRenderer* imageRenderer() = 0;
};

// The slideshow's controller: the operations its views call on clicks and
// keys.
class CSlideshowController : public IImageController
{
public:
    virtual bool isPlaying() = 0;
    virtual void startShow() = 0;
    virtual void stopShow() = 0;
    virtual bool isFullScreen() = 0;
    virtual void setFullScreen(bool on) = 0;
    virtual void nextImage() = 0;
    virtual void prevImage() = 0;
};
