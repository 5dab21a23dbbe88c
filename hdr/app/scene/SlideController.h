// A source tray as the image loader sees it. The tray scene implements the
// controller; the item here holds only what the loader gives it (a scaled
// preview and a caption) until the tray's own item grows around it.
#pragma once

#include "app/images/HDRImage.h"

#include <QImage>
#include <QSharedPointer>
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

class PhasePivotsManipulatable;

class SlideController
{
public:
    // Single: the focused slide follows the selection. Multiple: clicks
    // toggle slides and the selected set goes to the repository.
    enum SelectPolicy { SingleSelection = 0, MultipleSelection = 1 };

    virtual ~SlideController();
    // The tray takes the item.
    virtual void addSlideThumbnailItem(HDRImage const& image, SlideThumbnailItem* item) = 0;
    virtual void reloadSlideThumbnailItem(HDRImage const& image, int index) = 0;
    // The step's source repository, told of every change; not owned.
    virtual void setManipulatable(PhasePivotsManipulatable* manipulatable) = 0;
    virtual void setSelectPolicy(SelectPolicy policy) = 0;
    virtual void selectAll() = 0;
    virtual void selectFocus() = 0;
    virtual void switchFocusAfterAddItems() = 0;
    virtual void switchFocusAfterReloadItems() = 0;
    // The EXIF record of the repository's first source (null without one);
    // LogicException "manipulatable is null" without a repository.
    virtual QSharedPointer<ExifInfo> primaryImageEXIFInfo() const = 0;
};
