// Holds a grid's fade at its start: a loaded machine can run a whole fade
// inside one event-loop turn, and a test that looks at the cells while the
// fade runs must find it running however late the loop comes round.
#pragma once

#include "ui/browser/grid/ThumbView.h"

#include <QObject>
#include <QTimeLine>

#include <memory>

namespace gridtest {

// Stops the view's fade as soon as it starts; the flag says it has started.
// Null when the view has no fade.
inline std::shared_ptr<bool> holdFadeAtItsStart(ThumbView& view)
{
    auto* fade = view.findChild<QTimeLine*>();
    if (!fade)
        return nullptr;
    auto started = std::make_shared<bool>(false);
    QObject::connect(fade, &QTimeLine::stateChanged, &view, [fade, started](QTimeLine::State state) {
        if (state == QTimeLine::Running) {
            *started = true;
            fade->stop();
        }
    });
    return started;
}

} // namespace gridtest
