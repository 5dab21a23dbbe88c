// The merge step's merged preview: while it is on, the selected sources are
// restacked into the manager's preview image on every selection change.
#pragma once

#include "app/base/EngineCallableWrapper.h"
#include "app/images/PreviewBrushData.h"
#include "app/merge/PreviewStackImageEngine.h"

#include <QList>
#include <QObject>

class MergeEnhancementManager;

class PreviewStackImageController
{
public:
    virtual ~PreviewStackImageController();

    // `brushes`: one record per source, or none (every source at full weight).
    virtual void enablePreview(QList<PreviewBrushData> const& brushes) = 0;
    virtual void disablePreview() = 0;
};

struct MergePivotsManagerTrait
{
    using Manager = MergeEnhancementManager;
};

class PreviewStackImageCallableWrapper
    : public QObject,
      public EngineCallableWrapper<PreviewStackImageEngine, PreviewStackImageController, MergePivotsManagerTrait>
{
    Q_OBJECT
public:
    explicit PreviewStackImageCallableWrapper(PreviewStackImageEngine* engine);
    ~PreviewStackImageCallableWrapper() override;

    void setScenePivot(MergeEnhancementManager* const& manager) override;
    // LogicException "null pivot" without a manager.
    void enablePreview(QList<PreviewBrushData> const& brushes) override;
    void disablePreview() override;

private slots:
    // LogicException "no pivot" without a manager; nothing while the
    // preview is off.
    void onSelectionChanged();

private:
    QList<PreviewBrushData> m_brushes;
};
