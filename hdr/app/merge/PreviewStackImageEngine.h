// The merged preview of the merge step: the selected sources' 8-bit previews
// stacked into one, each source left out where its ghost brush removed it.
#pragma once

#include "app/images/HDRPreviewImage.h"
#include "app/images/PreviewBrushData.h"

#include <QList>

class ProgressDelegate;

namespace HDREngine {
template <typename T>
class BaseData;
}

class PreviewStackImageEngine
{
public:
    PreviewStackImageEngine();
    virtual ~PreviewStackImageEngine();

    // Overwrites `preview`'s pixels (seen by every copy) with the stack.
    // `brushes` is empty (every source at full weight) or one per source.
    // Every source and removal mask must have the preview's size.
    virtual void updatePreviewImage(HDRPreviewImage& preview, QList<HDRPreviewImage> const& sources,
                                    QList<PreviewBrushData> const& brushes, ProgressDelegate* delegate);
};

namespace Private {

template <typename T>
class PreviewStackImageImplementor;

template <>
class PreviewStackImageImplementor<unsigned char const>
{
public:
    // Whether the stack command succeeded.
    static bool apply(HDREngine::BaseData<unsigned char>& result, QList<HDRPreviewImage> const& sources,
                      QList<PreviewBrushData> const& brushes, ProgressDelegate* delegate);
};

} // namespace Private
