#include "app/adjust/ImageOptimizeEngine.h"

#include "app/run/EngineCommandEvent.h"
#include "app/base/HDRException.h"
#include "app/tasks/ProgressDelegate.h"
#include "engine/commands/RenderingCommand.h"

#include <memory>

namespace Private {

namespace {

// Runs a command with progress to the delegate; a failure becomes
// CancellationException when the delegate was cancelled, else "Unknown
// exception". The event lives only for the run.
template <typename Command>
void runCommand(Command& command, ProgressDelegate* delegate)
{
    std::unique_ptr<EngineCommandEvent> event;
    if (delegate) {
        event.reset(new EngineCommandEvent(100, delegate));
        command.m_event = event.get();
    }
    const bool done = command.doImpl();
    command.m_event = nullptr;
    if (!done) {
        if (delegate && delegate->isCancelled())
            throw CancellationException();
        throw HDRException(QStringLiteral("Unknown exception"));
    }
    if (event)
        event->completeHandler();
}

} // namespace

template <typename T>
HDRImage OptimizationImplementor<T>::optimize(ComposedDataSet const& data, QSize const& size,
                                              OptimizationOptionsData const* options, ProgressDelegate* delegate)
{
    HDREngine::ComposeData<float> const* radiance = data.data()->m_radiance;
    HDREngine::ComposeData<float> const* base = data.data()->m_base;
    if (size.width() < 1 || size.height() < 1)
        throw InvalidArgumentException(QStringLiteral("invalid optimization size"));
    // The result image adopts this buffer (allocated as bytes, as it expects).
    const std::size_t samples =
        std::size_t(HDREngine::Layout::stride(size.width() * 3, sizeof(T))) * std::size_t(size.height());
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[samples * sizeof(T)]());
    HDREngine::BaseData<T> target(reinterpret_cast<T*>(buffer.get()), size.width(), size.height(), 3, false);

    HDREngine::OptimizatedCommand<T> command;
    command.m_radiance = radiance;
    command.m_baseLayer = base;
    command.m_target = &target;
    const OptimizationOptionsData defaults;
    OptimizationOptionsData const& record = options ? *options : defaults;
    command.m_params = record.m_params;
    command.m_optMode = record.m_mode;
    command.m_params.sourceRect = {0, 0, radiance->width(), radiance->height()};
    command.m_params.targetRect = {0, 0, size.width(), size.height()};
    runCommand(command, delegate);
    const HDRImageFormat format = sizeof(T) == 1 ? Format8Bit : Format16Bit;
    return HDRImage(buffer.release(), size.width(), size.height(), target.stride(), format, HDRImage());
}

HDRImage RenderingEngine::render(ComposedDataSet const& data, QSize const& size, ProgressDelegate* delegate)
{
    HDREngine::ComposeData<float> const* radiance = data.data()->m_radiance;
    if (size.width() < 1 || size.height() < 1)
        throw InvalidArgumentException(QStringLiteral("invalid rendering size"));
    const std::size_t bytes =
        std::size_t(HDREngine::Layout::stride(size.width() * 3, 1)) * std::size_t(size.height());
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[bytes]());
    HDREngine::BaseData<unsigned char> target(buffer.get(), size.width(), size.height(), 3, false);
    HDREngine::RenderingCommand command;
    command.m_radiance = radiance;
    command.m_target = &target;
    command.m_exposure = 0;
    command.m_sourceRect = {0, 0, radiance->width(), radiance->height()};
    command.m_targetRect = {0, 0, size.width(), size.height()};
    runCommand(command, delegate);
    return HDRImage(buffer.release(), size.width(), size.height(), target.stride(), Format8Bit, HDRImage());
}

template class OptimizationImplementor<unsigned char>;
template class OptimizationImplementor<unsigned short>;

} // namespace Private

ImageOptimizeEngine::~ImageOptimizeEngine() = default;

HDRImage ImageOptimizeEngine::optimize(ComposedDataSet const& data, QSize const& size,
                                       OptimizationOptions const& options, ProgressDelegate* delegate,
                                       bool sixteenBit)
{
    if (!data.isValid())
        throw InvalidArgumentException(QStringLiteral("composedDataSet is invalid"));
    if (sixteenBit)
        return Private::OptimizationImplementor<unsigned short>().optimize(data, size, options.data(), delegate);
    return Private::OptimizationImplementor<unsigned char>().optimize(data, size, options.data(), delegate);
}

HDRImage ImageOptimizeEngine::render(ComposedDataSet const& data, QSize const& size, ProgressDelegate* delegate)
{
    if (!data.isValid())
        throw InvalidArgumentException(QStringLiteral("composedDataSet is invalid"));
    return Private::RenderingEngine::render(data, size, delegate);
}
