// A source tray as the image loader sees it. The tray scene implements the
// controller; the item here holds only what the loader gives it (a scaled
// preview and a caption) until the tray's own item grows around it.
#pragma once

#include "app/images/HDRImage.h"

#include <QImage>
#include <QString>

class SlideThumbnailItem
{
public:
    SlideThumbnailItem();
    virtual ~SlideThumbnailItem();

    // A scaled preview of the image, at most kPreviewSide on its longer side.
    virtual void setPreviewImage(HDRImage const& image, QString const& caption);

    QImage const& previewImage() const { return m_preview; }
    QString const& caption() const { return m_caption; }

    static constexpr int kPreviewSide = 160;

private:
    QImage m_preview;
    QString m_caption;
};

class SlideController
{
public:
    virtual ~SlideController();
    // The tray takes the item.
    virtual void addSlideThumbnailItem(HDRImage const& image, SlideThumbnailItem* item) = 0;
    virtual void reloadSlideThumbnailItem(HDRImage const& image, int index) = 0;
    virtual void switchFocusAfterAddItems() = 0;
    virtual void switchFocusAfterReloadItems() = 0;
};
