// Merges aligned exposures (shortest first) into a ComposedDataSet.
#pragma once

#include "app/options/ComposeOptions.h"
#include "app/images/ComposedDataSet.h"
#include "app/images/HDRImage.h"
#include "app/images/ImageMasks.h"

#include <QList>

class ProgressDelegate;

namespace HDREngine {
template <typename T>
class ComposeCommand;
}

namespace Private {

template <typename T>
class ComposeImplementor;

template <typename T>
class ComposeImplementor<T const>
{
public:
    ComposedDataSet compose(QList<HDRImage> const& images, QList<ImageMasks> const& masks,
                            ComposeOptionsData const* options, ProgressDelegate* delegate);
    template <typename Owned>
    void fillHDRCommandData(HDREngine::ComposeCommand<T const>& command, QList<HDRImage> const& images,
                            QList<ImageMasks> const& masks, Owned& owned);
};

} // namespace Private

class ImageComposeEngine
{
public:
    virtual ~ImageComposeEngine();

    virtual ComposedDataSet compose(QList<HDRImage> const& images, ComposeOptions const& options,
                                    ProgressDelegate* delegate = nullptr, bool* force16 = nullptr);
    // Refuses an empty list ("null compose images"), images of another size
    // or depth than the first, a mask list of another count ("masks and image
    // count not matched") and masks of another size than the images ("masks
    // and image size not matched") before any work.
    virtual ComposedDataSet compose(QList<HDRImage> const& images, QList<ImageMasks> const& masks,
                                    ComposeOptions const& options, ProgressDelegate* delegate = nullptr,
                                    bool* force16 = nullptr);
};
