// The entry of the geometry engines: the command of the picture's sample
// type (16-bit or 8-bit), configured from the options, writing straight into
// a new image of the size the command settles on.
#pragma once

#include "app/run/AllocManagerCommandCreatorPolicy.h"
#include "app/base/HDRException.h"
#include "app/images/HDRImage.h"
#include "app/run/ImageEngineExecutor.h"

#include <QString>

#include <new>

template <template <typename> class Command, typename ConfigPolicy>
HDRImage runGeometryEngine(HDRImage const& image, typename ConfigPolicy::OptionsType const* options,
                           ProgressDelegate* delegate)
{
    // An empty picture gives an empty result, which the image model refuses:
    // refused here before any pixel work.
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        throw InvalidArgumentException(QStringLiteral("invalid width or height to be allocated"));
    HDRImage result;
    try {
        if (image.isHDRImage()) {
            AllocManagerCommandCreatorPolicy<unsigned short, Command<unsigned short const>, ConfigPolicy> policy(
                &image, &result, options);
            ImageEngineExecutor::exec<unsigned short const>(&policy, delegate);
        } else {
            AllocManagerCommandCreatorPolicy<unsigned char, Command<unsigned char const>, ConfigPolicy> policy(
                &image, &result, options);
            ImageEngineExecutor::exec<unsigned char const>(&policy, delegate);
        }
    } catch (std::bad_alloc const&) {
        throw OutOfMemoryException();
    }
    return result;
}
