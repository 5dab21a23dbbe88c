#include "app/merge/ImageAutoBrushEngine.h"

#include "app/run/EngineCommandEvent.h"
#include "app/base/HDRException.h"
#include "app/scene/sources/ImageLoader.h"
#include "app/tasks/ProgressDelegate.h"
#include "app/tasks/LocalPointerQListWrapper.h"
#include "engine/retouch/AutoBrushCommand.h"

#include <cstring>
#include <memory>

namespace Private {

template <typename T>
class AutoBrushImplementor
{
public:
    QList<PreviewBrushData> apply(QList<HDRImage> const& images, ProgressDelegate* delegate)
    {
        std::unique_ptr<EngineCommandEvent> event;
        HDREngine::AutoBrushCommand<T> command;
        if (delegate) {
            event = std::make_unique<EngineCommandEvent>(100, delegate);
            command.m_event = event.get();
        }
        HDRImage const& first = images.front();
        const MergeSourceConstraint constraint(int(first.format()), first.width(), first.height());
        LocalPointerQListWrapper<HDREngine::BaseData<T>*> pixels;
        LocalPointerQListWrapper<HDREngine::AutoBrushData<T>*> sources;
        for (HDRImage const& image : images) {
            constraint(image);
            auto* copy = new HDREngine::BaseData<T>;
            pixels.append(copy);
            copy->create(image.width(), image.height(), 3, true);
            std::memcpy(copy->data(), image.constBits(), std::size_t(copy->size()) * sizeof(T));
            sources.append(new HDREngine::AutoBrushData<T>(copy->data(), image.width(), image.height(), 3));
            command.addHandlerData(sources.last());
        }
        if (delegate && delegate->isCancelled())
            throw CancellationException();
        if (!command.doImpl()) {
            if (delegate && delegate->isCancelled())
                throw CancellationException();
            throw HDRException(QStringLiteral("Unknow exception"));
        }
        QList<PreviewBrushData> result;
        for (HDREngine::AutoBrushData<T>* source : sources) {
            HDREngine::BaseData<unsigned char> const* mask = source->removeSectionMask();
            result.append(PreviewBrushData(QSharedPointer<PreviewBrushPrivateData>(
                new PreviewBrushPrivateData(source->width(), source->height(), mask))));
        }
        if (event)
            event->completeHandler();
        return result;
    }
};

} // namespace Private

ImageAutoBrushEngine::~ImageAutoBrushEngine() = default;

QList<PreviewBrushData> ImageAutoBrushEngine::apply(QList<HDRImage> const& images, ProgressDelegate* delegate)
{
    if (images.size() < 2)
        throw InvalidArgumentException(QStringLiteral("not enough source images to perform auto brush"));
    if (images.front().isHDRImage())
        return Private::AutoBrushImplementor<unsigned short>().apply(images, delegate);
    return Private::AutoBrushImplementor<unsigned char>().apply(images, delegate);
}
