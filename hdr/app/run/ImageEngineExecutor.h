// Creates a command through a creator policy, runs it and deletes it, also
// when an exception passes.
#pragma once

#include "app/run/ImageEngineImplementor.h"

#include <memory>

class ImageEngineExecutor
{
public:
    template <typename T, typename Policy>
    static void exec(Policy* policy, ProgressDelegate* delegate)
    {
        std::unique_ptr<HDREngine::BaseCommand<T>> command(policy->create());
        ImageEngineImplementor::implements<T>(command.get(), delegate);
    }
};
