// Tone-maps a ComposedDataSet into a displayable 8- or 16-bit image.
#pragma once

#include "app/images/ComposedDataSet.h"
#include "app/images/HDRImage.h"
#include "app/options/OptimizationOptions.h"

#include <QSize>

class ProgressDelegate;

namespace Private {

template <typename T>
class OptimizationImplementor
{
public:
    HDRImage optimize(ComposedDataSet const& data, QSize const& size, OptimizationOptionsData const* options,
                      ProgressDelegate* delegate);
};

class RenderingEngine
{
public:
    static HDRImage render(ComposedDataSet const& data, QSize const& size, ProgressDelegate* delegate);
};

} // namespace Private

class ImageOptimizeEngine
{
public:
    virtual ~ImageOptimizeEngine();

    // "composedDataSet is invalid" for a data set without both maps.
    virtual HDRImage optimize(ComposedDataSet const& data, QSize const& size, OptimizationOptions const& options,
                              ProgressDelegate* delegate = nullptr, bool sixteenBit = false);
    // The fast preview: one global curve, no options; refuses an invalid set
    // like optimize.
    virtual HDRImage render(ComposedDataSet const& data, QSize const& size, ProgressDelegate* delegate = nullptr);
};
