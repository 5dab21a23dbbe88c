// The merge step's core: the step's source repository with the engines and
// controllers that act on it. It owns them all and hands out new preview
// stack and brush controllers, which belong to whoever asked.
#pragma once

#include <QObject>

class AlignEngineCallableWrapper;
class AutoBrushEngineCallableWrapper;
class ImageAlignEngine;
class ImageAutoBrushEngine;
class MergeEnhancementManager;
class PreviewBrushEngineController;
class PreviewImageMasksVisualizeEngine;
class PreviewStackImageController;
class PreviewStackImageEngine;

class MergeCore : public QObject
{
public:
    explicit MergeCore(QObject* parent = nullptr);
    ~MergeCore() override;

    MergeEnhancementManager* manager() const { return m_manager; }
    AlignEngineCallableWrapper* alignController() const { return m_alignController; }
    AutoBrushEngineCallableWrapper* autoBrushController() const { return m_autoBrushController; }

    // New controllers bound to the repository; the caller owns them.
    PreviewStackImageController* acquirePreviewStackImageController() const;
    PreviewBrushEngineController* acquireBrushEngineController() const;

private:
    MergeEnhancementManager* m_manager;
    ImageAlignEngine* m_alignEngine;
    ImageAutoBrushEngine* m_autoBrushEngine;
    PreviewImageMasksVisualizeEngine* m_masksVisualizer;
    PreviewStackImageEngine* m_stackEngine;
    AlignEngineCallableWrapper* m_alignController;
    AutoBrushEngineCallableWrapper* m_autoBrushController;
};
