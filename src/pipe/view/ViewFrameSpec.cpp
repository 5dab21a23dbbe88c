#include "pipe/view/ViewFrameSpec.h"

QDebug operator<<(QDebug debug, const ViewFrameSpec& spec)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "ViewFrameSpec(mip: " << spec.mip << " zoom: " << spec.zoom
                    << " orientation: " << spec.orientation << " rev: " << spec.rev << " quality: " << spec.quality
                    << " unity: " << (spec.unity ? "true" : "false") << " )";
    return debug;
}

QDebug operator<<(QDebug debug, const ViewFrameInfo& info)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "ViewFrameInfo(size: " << info.size << " )";
    return debug;
}
