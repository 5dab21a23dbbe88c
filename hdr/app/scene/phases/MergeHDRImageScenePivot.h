// The phase pivot of a merge source and of the merge step's two display
// pivots. A brushed phase must be removed before other phases are laid over
// it, and the scene shows what the merge manager renders, not the stack.
#pragma once

#include "app/scene/phases/PhaseHDRImageScenePivot.h"

class BrushTool;

class MergeHDRImageScenePivot : public DefaultPhaseHDRImageScenePivot
{
    Q_OBJECT
public:
    MergeHDRImageScenePivot();
    // The image becomes the Initialized phase; the pivot becomes the scene's
    // parent. The scene's shown image is left alone.
    MergeHDRImageScenePivot(HDRImage const& image, HDRImageScene* scene);
    ~MergeHDRImageScenePivot() override;

    // Throws InvalidArgumentException "null phase image", LogicException
    // "brushed phase must be cleared before apply other phase image".
    void setImage(PhaseImage* image) override;
    void revertByPhase(unsigned int phase) override;

    void clearBrushData();
    bool isBrushDataEmpty() const;
    bool hasAttached(HDRTool* tool) override;
    bool isAttached();
    void clearAll();
    // Throws LogicException "brush tool already attached!".
    void attachBrushTool(BrushTool* tool);
    // Throws LogicException "NO brush tool can be detached!".
    void detachBrushTool(BrushTool* tool);
    // GUI thread only: LogicException "can NOT access preview image from
    // ohter thread" elsewhere.
    HDRPreviewImage previewImage() const;

protected:
    void showTop() override {}
};
