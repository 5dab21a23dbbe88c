#include "app/adjust/ImageAutoWhitePointEngine.h"

#include "app/base/HDRException.h"
#include "app/tasks/ProgressDelegate.h"
#include "engine/commands/CalcWhitePointCommand.h"

namespace Private {

template <typename T>
void AutoWhitePointImplementor<T>::calcWhitePoint(HDRImage const& image, short (&whitePoint)[3],
                                                  ProgressDelegate* delegate)
{
    HDREngine::BaseData<T const> source(reinterpret_cast<T const*>(image.constBits()), image.width(), image.height(), 3);
    HDREngine::CalcWhitePointCommand<T const> command(&source);
    if (!command.doImpl()) {
        if (delegate && delegate->isCancelled())
            throw CancellationException();
        throw HDRException(QStringLiteral("Unknow exception"));
    }
    if (!command.found())
        return;
    // The stored type is short: 16-bit values above 32767 keep their bits.
    whitePoint[0] = static_cast<short>(command.m_red);
    whitePoint[1] = static_cast<short>(command.m_green);
    whitePoint[2] = static_cast<short>(command.m_blue);
}

template class AutoWhitePointImplementor<unsigned char>;
template class AutoWhitePointImplementor<unsigned short>;

} // namespace Private

ImageAutoWhitePointEngine::~ImageAutoWhitePointEngine() = default;

void ImageAutoWhitePointEngine::calculateWhitePoint(HDRImage const& image, short (&whitePoint)[3],
                                                    ProgressDelegate* delegate)
{
    if (image.imageSize().width() < 0 || image.imageSize().height() < 0)
        throw InvalidArgumentException(QStringLiteral("image is invalid"));
    if (image.isHDRImage())
        Private::AutoWhitePointImplementor<unsigned short>().calcWhitePoint(image, whitePoint, delegate);
    else
        Private::AutoWhitePointImplementor<unsigned char>().calcWhitePoint(image, whitePoint, delegate);
}
