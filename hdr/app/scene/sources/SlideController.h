// The slide tray as the steps, its view and the image loader's notifiee see
// it: one slide per source of the step's repository, in the repository's
// order, with the focused slide being the source the viewer shows.
#pragma once

#include <QSharedPointer>

struct ExifInfo;
class HDRImage;
class PhasePivotsManipulatable;
class SlideThumbnailItem;

class SlideController
{
public:
    // Single: the focused slide follows the selection. Multiple: clicks
    // toggle slides and the selected set goes to the repository.
    enum SelectPolicy { SingleSelection = 0, MultipleSelection = 1 };

    virtual ~SlideController();
    // The tray takes the slide; one it refuses is deleted before the
    // refusal leaves, except a slide already in the tray.
    virtual void addSlideThumbnailItem(HDRImage const& image, SlideThumbnailItem* slide) = 0;
    virtual void removeSlideThumbnailItem(SlideThumbnailItem* slide) = 0;
    virtual void reloadSlideThumbnailItem(HDRImage const& image, int index) = 0;
    virtual void rearrange() = 0;
    virtual void rearrangeAfter(SlideThumbnailItem* slide) = 0;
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
