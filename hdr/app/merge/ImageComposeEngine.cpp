#include "app/merge/ImageComposeEngine.h"

#include "app/run/EngineCommandEvent.h"
#include "app/base/HDRException.h"
#include "app/scene/sources/ImageLoader.h"
#include "app/tasks/ProgressDelegate.h"
#include "app/tasks/LocalPointerQListWrapper.h"
#include "engine/commands/ComposeCommand.h"

#include <cmath>
#include <memory>

namespace Private {

template <typename T>
template <typename Owned>
void ComposeImplementor<T const>::fillHDRCommandData(HDREngine::ComposeCommand<T const>& command,
                                                      QList<HDRImage> const& images, QList<ImageMasks> const& masks,
                                                      Owned& owned)
{
    HDRImage const& first = images.front();
    bool uniform = true;
    for (HDRImage const& image : images)
        uniform = uniform && image.isoSpeed() == first.isoSpeed() && image.fStop() == first.fStop();
    for (int i = 0; i < images.size(); ++i) {
        HDRImage const& image = images[i];
        auto* record = new HDREngine::ComposeData<T const>(reinterpret_cast<T const*>(image.constBits()),
                                                            image.width(), image.height(), 3);
        owned.append(record);
        if (!masks.isEmpty() && masks[i]) {
            record->m_removeMask = &masks[i]->m_removeSection;
            record->m_addMask = &masks[i]->m_addSection;
        }
        if (uniform && std::abs(image.shutterSpeedEx()) > 1e-12)
            record->m_exposureTime = float(image.shutterSpeedEx());
        else if (std::abs(image.transltedExposureTime()) > 1e-12)
            record->m_exposureTime = float(image.transltedExposureTime());
        else
            record->m_exposureTime = -1;
        command.addHandlerData(record);
    }
}

template <typename T>
ComposedDataSet ComposeImplementor<T const>::compose(QList<HDRImage> const& images, QList<ImageMasks> const& masks,
                                                     ComposeOptionsData const* options, ProgressDelegate* delegate)
{
    HDREngine::ComposeData<float>* radiance = nullptr;
    HDREngine::ComposeData<float>* base = nullptr;
    HDREngine::ComposeCommand<T const> command(&radiance, &base);
    std::unique_ptr<EngineCommandEvent> event;
    if (delegate) {
        event.reset(new EngineCommandEvent(100, delegate));
        command.m_event = event.get();
    }
    const ComposeOptionsData defaults;
    ComposeOptionsData const& record = options ? *options : defaults;
    command.m_config.fStop = record.m_fStop;
    std::copy(std::begin(record.m_ccfFile), std::end(record.m_ccfFile), command.m_config.ccfFile);
    command.m_config.cropRect = record.m_cropRect;
    command.m_config.composeRect = record.m_composeRect;
    LocalPointerQListWrapper<HDREngine::ComposeData<T const>*> owned;
    fillHDRCommandData(command, images, masks, owned);
    bool done = false;
    try {
        done = command.doImpl();
    } catch (...) {
        delete radiance;
        delete base;
        throw;
    }
    if (done) {
        if (event)
            event->completeHandler();
        return ComposedDataSetAccessor::makeDataSet(radiance, base);
    }
    delete radiance;
    delete base;
    if (delegate && delegate->isCancelled())
        throw CancellationException();
    throw HDRException(QStringLiteral("Unknow exception"));
}

template class ComposeImplementor<unsigned char const>;
template class ComposeImplementor<unsigned short const>;

} // namespace Private

ImageComposeEngine::~ImageComposeEngine() = default;

ComposedDataSet ImageComposeEngine::compose(QList<HDRImage> const& images, ComposeOptions const& options,
                                            ProgressDelegate* delegate, bool* force16)
{
    return compose(images, QList<ImageMasks>(), options, delegate, force16);
}

ComposedDataSet ImageComposeEngine::compose(QList<HDRImage> const& images, QList<ImageMasks> const& masks,
                                            ComposeOptions const& options, ProgressDelegate* delegate, bool* force16)
{
    if (!masks.isEmpty() && masks.size() != images.size())
        throw InvalidArgumentException(QStringLiteral("masks and image count not matched"));
    if (images.isEmpty())
        throw InvalidArgumentException(QStringLiteral("null compose images"));
    // Every source must have the first one's size and depth, and every mask
    // the sources' size: the merge reads them row by row without checking.
    HDRImage const& first = images.front();
    const MergeSourceConstraint constraint(int(first.format()), first.width(), first.height());
    for (HDRImage const& image : images) {
        if (image.isNull())
            throw InvalidArgumentException(QStringLiteral("null compose images"));
        constraint(image);
    }
    for (ImageMasks const& mask : masks) {
        if (!mask)
            continue;
        for (auto const* section : {&mask->m_addSection, &mask->m_removeSection})
            if (section->width() != first.width() || section->height() != first.height() ||
                section->colorCount() != 1 || !section->data())
                throw InvalidArgumentException(QStringLiteral("masks and image size not matched"));
    }
    if ((force16 && *force16) || first.isHDRImage())
        return Private::ComposeImplementor<unsigned short const>().compose(images, masks, options.data(), delegate);
    return Private::ComposeImplementor<unsigned char const>().compose(images, masks, options.data(), delegate);
}
