#include "app/merge/ImageAlignEngine.h"

#include "app/run/EngineCommandEvent.h"
#include "app/base/HDRException.h"
#include "app/scene/sources/ImageLoader.h"
#include "app/tasks/ProgressDelegate.h"
#include "engine/align/AlignCommand.h"

#include <cstring>
#include <memory>
#include <vector>

namespace Private {

// Copies the frames into working buffers, runs the command, crops, and hands
// the buffers to the result images.
template <typename T>
class AlignImplementor
{
public:
    QList<HDRImage> align(QList<HDRImage> images, ImageAlignEngine::AlignMethod method, bool autoCrop,
                          ProgressDelegate* delegate)
    {
        std::unique_ptr<EngineCommandEvent> event;
        HDREngine::AlignCommand<T> command;
        if (delegate) {
            event = std::make_unique<EngineCommandEvent>(100, delegate);
            command.m_event = event.get();
        }
        command.setMethod(method != 0 ? 1 : 0);
        command.setAutoCrop(autoCrop);

        HDRImage const& first = images.front();
        const MergeSourceConstraint constraint(int(first.format()), first.width(), first.height());
        // Working buffers are byte arrays: the result images free them as such.
        std::vector<std::unique_ptr<unsigned char[]>> buffers;
        std::vector<std::unique_ptr<HDREngine::BaseData<T>>> frames;
        for (HDRImage const& image : images) {
            constraint(image);
            const std::size_t elements =
                std::size_t(HDREngine::Layout::stride(image.width() * 3, sizeof(T))) * std::size_t(image.height());
            buffers.emplace_back(new unsigned char[elements * sizeof(T)]);
            std::memcpy(buffers.back().get(), image.constBits(), elements * sizeof(T));
            frames.push_back(std::make_unique<HDREngine::BaseData<T>>(reinterpret_cast<T*>(buffers.back().get()),
                                                                      image.width(), image.height(), 3, false));
            command.addHandlerData(frames.back().get());
        }
        if (delegate && delegate->isCancelled())
            throw CancellationException();

        if (!run(command)) {
            if (delegate && delegate->isCancelled())
                throw CancellationException();
            throw HDRException();
        }

        const HDRImageFormat format = sizeof(T) == 2 ? Format16Bit : Format8Bit;
        QList<HDRImage> results;
        if (autoCrop) {
            HDREngine::AlignAllocManager<T> manager;
            struct Unclaimed
            {
                HDREngine::AlignAllocManager<T>& manager;
                int claimed = 0;
                ~Unclaimed()
                {
                    auto const& blocks = manager.blocks();
                    for (std::size_t i = std::size_t(claimed); i < blocks.size(); ++i)
                        delete[] reinterpret_cast<unsigned char*>(blocks[i]->data());
                }
            } unclaimed{manager};
            command.cropImages(&manager);
            for (HDREngine::BaseData<T>* block : manager.blocks()) {
                results.append(adopt(reinterpret_cast<unsigned char*>(block->data()), *block, format,
                                     images[results.size()]));
                ++unclaimed.claimed;
            }
        } else {
            for (std::size_t i = 0; i < frames.size(); ++i)
                results.append(adopt(buffers[i].release(), *frames[i], format, images[int(i)]));
        }
        if (event)
            event->completeHandler();
        return results;
    }

private:
    // The numeric classes throw their own empty exception types, which
    // nothing above the engine knows: a run they end is a failed run.
    static bool run(HDREngine::AlignCommand<T>& command)
    {
        using Matrix = HDREngine::CGenMatrix;
        using Regression = HDREngine::CMultipleLinearRegression;
        try {
            return command.doImpl();
        } catch (Matrix::NonSquareMatrix const&) {
        } catch (Matrix::IncompatibleMatrix const&) {
        } catch (Matrix::SingularMatrix const&) {
        } catch (Regression::SingularMatrix const&) {
        } catch (Regression::BadFunctionType const&) {
        } catch (Regression::BadDegree const&) {
        }
        return false;
    }

    static HDRImage adopt(unsigned char* bytes, HDREngine::BaseData<T> const& block, HDRImageFormat format,
                          HDRImage const& source)
    {
        // The image owns the buffer from its construction on.
        return HDRImage(bytes, block.width(), block.height(), block.stride(), format, source);
    }
};

} // namespace Private

ImageAlignEngine::~ImageAlignEngine() = default;

QList<HDRImage> ImageAlignEngine::align(QList<HDRImage> const& images, AlignMethod method, bool autoCrop,
                                        ProgressDelegate* delegate)
{
    if (images.isEmpty() || images.front().isNull())
        throw InvalidArgumentException(QStringLiteral("null align images"));
    if (images.front().isHDRImage())
        return Private::AlignImplementor<unsigned short>().align(images, method, autoCrop, delegate);
    return Private::AlignImplementor<unsigned char>().align(images, method, autoCrop, delegate);
}
