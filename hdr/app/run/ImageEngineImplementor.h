// Runs one engine command with progress, cancellation and failure mapped onto
// the task framework: start and finish reports on the delegate, a cancelled
// delegate as CancellationException, a failed command as HDRException
// "Unknown exception". Exceptions from the command pass unchanged.
#pragma once

#include "app/run/EngineCommandEvent.h"
#include "app/base/HDRException.h"
#include "app/tasks/ProgressDelegate.h"
#include "engine/base/BaseCommand.h"

#include <memory>

class ImageEngineImplementor
{
public:
    template <typename T>
    static void implements(HDREngine::BaseCommand<T>* command, ProgressDelegate* delegate)
    {
        std::unique_ptr<EngineCommandEvent> event;
        if (delegate) {
            if (delegate->isCancelled())
                throw CancellationException();
            delegate->reportStartedAsync(0, ProgressRange::Default, QString());
            event = std::make_unique<EngineCommandEvent>(100, delegate);
        }
        command->m_event = event.get();
        // The event lives only for this call; the command must not keep it.
        struct Detach
        {
            HDREngine::BaseCommand<T>* command;
            ~Detach() { command->m_event = nullptr; }
        } detach{command};
        const bool done = command->doImpl();
        if (delegate && delegate->isCancelled())
            throw CancellationException();
        if (!done)
            throw HDRException(QStringLiteral("Unknown exception"));
        if (event)
            event->completeHandler();
    }
};
