#include "app/adjust/ImageSmartAdjustEngine.h"

#include "app/base/HDRException.h"
#include "app/run/PictureEngineRun.h"
#include "engine/base/BaseData.h"
#include "engine/commands/SmartAdjustCommand.h"

#include <memory>

namespace {

bool smartAdjustImageIsNull(HDRImage const& image)
{
    return image.imageSize().width() < 0 || image.imageSize().height() < 0;
}

bool smartAdjustImageIsEmpty(HDRImage const& image)
{
    return image.width() == 0 || image.height() == 0;
}

} // namespace

template <typename T>
void SmartAdjustCommandConfigPolicy::config(HDREngine::SmartAdjustCommand<T const>& command,
                                            OptionsType const& options)
{
    if (HDREngine::SmartAdjust const* record = options.record()) {
        command.m_smartAdjust = *record;
    } else {
        const SmartAdjustOptionsData defaults;
        command.m_smartAdjust = defaults.m_record;
    }
}

namespace Private {

template <typename T>
SmartAdjustOptionsData* SmartAdjustmentImplementor<T>::calculateSuggested(HDRImage const& image)
{
    if (!image.geometryFitsBuffer())
        throw InvalidArgumentException(QStringLiteral("image geometry exceeds its pixel buffer"));
    const HDREngine::BaseData<T const> source(reinterpret_cast<T const*>(image.constBits()), image.imageSize().width(),
                                              image.imageSize().height(), 3);
    std::unique_ptr<SmartAdjustOptionsData> data(new SmartAdjustOptionsData);
    HDREngine::SmartAdjustCommand<T const>::smartAdjustPreProcess(data->m_record, source);
    return data.release();
}

template class SmartAdjustmentImplementor<unsigned char>;
template class SmartAdjustmentImplementor<unsigned short>;

} // namespace Private

ImageSmartAdjustEngine::~ImageSmartAdjustEngine() = default;

SmartAdjustOptions ImageSmartAdjustEngine::getSuggestedOptions(HDRImage const& image)
{
    if (smartAdjustImageIsNull(image))
        throw InvalidArgumentException(QStringLiteral("image is invalid"));
    // Empty histograms would suggest a brightness at the edge of the allowed
    // region and an undefined colour difference.
    if (smartAdjustImageIsEmpty(image))
        return SmartAdjustOptions(new SmartAdjustOptionsData);
    if (image.isHDRImage())
        return SmartAdjustOptions(Private::SmartAdjustmentImplementor<unsigned short>::calculateSuggested(image));
    return SmartAdjustOptions(Private::SmartAdjustmentImplementor<unsigned char>::calculateSuggested(image));
}

HDRImage ImageSmartAdjustEngine::adjust(HDRImage const& image, SmartAdjustOptions const& options,
                                        ProgressDelegate* delegate)
{
    if (smartAdjustImageIsNull(image))
        throw InvalidArgumentException(QStringLiteral("image is invalid"));
    // Nothing to correct: an image of the same depth and size, not a null one.
    if (smartAdjustImageIsEmpty(image))
        return image.clone();
    const SmartAdjustOptions copy = options;
    return runPictureEngine<HDREngine::SmartAdjustCommand, SmartAdjustCommandConfigPolicy>(image, &copy, delegate);
}
