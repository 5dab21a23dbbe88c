#include "app/merge/PreviewStackImageEngine.h"

#include "app/run/EngineCommandEvent.h"
#include "app/base/HDRException.h"
#include "app/tasks/ProgressDelegate.h"
#include "app/tasks/LocalPointerQListWrapper.h"
#include "engine/commands/StackImageCommand.h"

PreviewStackImageEngine::PreviewStackImageEngine() = default;

PreviewStackImageEngine::~PreviewStackImageEngine() = default;

void PreviewStackImageEngine::updatePreviewImage(HDRPreviewImage& preview, QList<HDRPreviewImage> const& sources,
                                                 QList<PreviewBrushData> const& brushes, ProgressDelegate* delegate)
{
    if (preview.isNull() || sources.isEmpty())
        throw InvalidArgumentException(QStringLiteral("null preview or empty source images"));
    if (!brushes.isEmpty() && brushes.size() != sources.size())
        throw InvalidArgumentException(QStringLiteral("source image length and mask set count are not matched"));
    // The stack reads every source and mask at the preview's size, so one of
    // another size would be read out of bounds.
    const QSize size = preview.size();
    for (HDRPreviewImage const& source : sources) {
        if (source.isNull() || source.size() != size)
            throw InvalidArgumentException(QStringLiteral("source and mask sizes not matched"));
    }
    for (PreviewBrushData const& brush : brushes) {
        HDREngine::BaseData<unsigned char> const* mask = brush.removeSectionMask();
        if (mask && (mask->width() != size.width() || mask->height() != size.height()))
            throw InvalidArgumentException(QStringLiteral("source and mask sizes not matched"));
    }
    HDREngine::BaseData<unsigned char> result(preview.bits(), size.width(), size.height(), 3, false);
    if (Private::PreviewStackImageImplementor<unsigned char const>::apply(result, sources, brushes, delegate))
        return;
    if (delegate && delegate->isCancelled())
        throw CancellationException();
    throw HDRException(QStringLiteral("Unknow exception"));
}

namespace Private {

bool PreviewStackImageImplementor<unsigned char const>::apply(HDREngine::BaseData<unsigned char>& result,
                                                             QList<HDRPreviewImage> const& sources,
                                                             QList<PreviewBrushData> const& brushes,
                                                             ProgressDelegate* delegate)
{
    LocalPointerQListWrapper<HDREngine::BaseData<unsigned char const>*> inputs;
    HDREngine::StackImageCommand<unsigned char const> command(&result);
    for (int i = 0; i < sources.size(); ++i) {
        HDRPreviewImage const& source = sources.at(i);
        HDREngine::BaseData<unsigned char> const* mask = brushes.isEmpty() ? nullptr : brushes.at(i).removeSectionMask();
        auto* input = new HDREngine::StackImageInput(source.constBits(), source.size().width(), source.size().height(),
                                                     mask);
        inputs.append(input);
        command.addHandlerData(input);
    }
    EngineCommandEvent event(100, delegate);
    if (delegate)
        command.m_event = &event;
    const bool done = command.doImpl();
    if (done && delegate)
        event.completeHandler();
    return done;
}

} // namespace Private
