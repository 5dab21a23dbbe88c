// The entry of the picture engines: the command of the picture's sample
// type (16-bit or 8-bit), configured from the options, run on a clone of the
// picture through the engine frame.
#pragma once

#include "app/run/ConstDataCommandCreatorPolicy.h"
#include "app/images/HDRImage.h"
#include "app/run/ImageEngineExecutor.h"

template <template <typename> class Command, typename ConfigPolicy>
HDRImage runPictureEngine(HDRImage const& image, typename ConfigPolicy::OptionsType const* options,
                          ProgressDelegate* delegate)
{
    HDRImage result;
    if (image.isHDRImage()) {
        ConstDataCommandCreatorPolicy<unsigned short, Command<unsigned short const>, ConfigPolicy> policy(&image, &result,
                                                                                                          options);
        ImageEngineExecutor::exec<unsigned short const>(&policy, delegate);
    } else {
        ConstDataCommandCreatorPolicy<unsigned char, Command<unsigned char const>, ConfigPolicy> policy(&image, &result,
                                                                                                        options);
        ImageEngineExecutor::exec<unsigned char const>(&policy, delegate);
    }
    return result;
}
