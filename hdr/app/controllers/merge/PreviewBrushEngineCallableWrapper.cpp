#include "app/controllers/merge/PreviewBrushEngineCallableWrapper.h"

#include "app/tools/BrushTool.h"
#include "app/scene/phases/BrushedPhaseImage.h"
#include "app/base/HDRException.h"
#include "app/scene/view/HDRImageScene.h"
#include "app/scene/sources/MergeEnhancementManager.h"
#include "app/scene/phases/MergeHDRImageScenePivot.h"
#include "app/merge/PreviewImageMasksVisualizeEngine.h"

namespace {
// The one place where the controller's brush state becomes the engine's mode.
PreviewImageBrushEngine::BrushMode brushModeOf(PreviewBrushEngineController::BrushState state)
{
    switch (state) {
    case PreviewBrushEngineController::BrushOut:
        return PreviewImageBrushEngine::BrushOut;
    case PreviewBrushEngineController::Erase:
        return PreviewImageBrushEngine::Erase;
    default:
        return PreviewImageBrushEngine::BrushIn;
    }
}
} // namespace

PreviewBrushEngineController::~PreviewBrushEngineController() = default;

PreviewBrushEngineCallableWrapper::PreviewBrushEngineCallableWrapper(PreviewImageBrushEngine* engine,
                                                                     PreviewImageMasksVisualizeEngine* visualizer,
                                                                     QObject* parent)
    : QObject(parent), EngineCallableWrapper(engine), m_tool(new BrushTool), m_visualizer(visualizer)
{
    connect(m_tool, &BrushTool::moved, this, &PreviewBrushEngineCallableWrapper::onBrushMoved);
}

PreviewBrushEngineCallableWrapper::~PreviewBrushEngineCallableWrapper()
{
    if (m_manager && m_manager->mainPivot()->hasAttached(m_tool))
        m_manager->mainPivot()->detachBrushTool(m_tool);
    delete m_tool;
    delete m_engine;
}

void PreviewBrushEngineCallableWrapper::setScenePivot(MergeEnhancementManager* const& manager)
{
    if (m_manager)
        disconnect(m_manager, nullptr, this, nullptr);
    m_manager = manager;
    if (!manager)
        return;
    connect(manager, &PhasePivotsRepository::scenePivotIndexChanged, this,
            &PreviewBrushEngineCallableWrapper::onScenePivotIndexChanged);
    connect(manager, &PhasePivotsRepository::scenePivotCountChanged, this,
            &PreviewBrushEngineCallableWrapper::onScenePivotCountChanged);
    connect(manager, &PhasePivotsRepository::scenePivotChanged, this,
            &PreviewBrushEngineCallableWrapper::onScenePivotChanged);
    // The manager is not ours: should it go first, nothing is left to paint.
    connect(manager, &QObject::destroyed, this, [this] {
        m_manager = nullptr;
        m_current = -1;
        m_hasBrushed = false;
        m_enabled = false;
    });
}

int PreviewBrushEngineCallableWrapper::sourceCount() const
{
    return m_manager ? m_manager->allPivots().size() : 0;
}

BrushedPhaseImage* PreviewBrushEngineCallableWrapper::brushedPhase() const
{
    if (!m_hasBrushed || !m_manager || m_current < 0)
        return nullptr;
    PhaseHDRImageScenePivot* pivot = m_manager->activatedPivot();
    return pivot ? dynamic_cast<BrushedPhaseImage*>(pivot->phaseImageByPhase(MergeEnginePhases::Brushed)) : nullptr;
}

bool PreviewBrushEngineCallableWrapper::recordsStale() const
{
    if (!m_manager || !m_manager->activatedPivot())
        return false;
    const QList<PreviewBrushData> records = m_engine->brushDataSet();
    return !records.isEmpty() && records.first().size() != m_manager->activatedPivot()->current().imageSize();
}

void PreviewBrushEngineCallableWrapper::dropStaleRecords()
{
    if (recordsStale())
        doClear();
}

void PreviewBrushEngineCallableWrapper::setBrushState(BrushState state)
{
    if (state == m_state)
        return;
    MergeHDRImageScenePivot* main = m_manager ? m_manager->mainPivot() : nullptr;
    if (state != NoBrush) {
        if (main && m_current >= 0 && !main->hasAttached(m_tool))
            main->attachBrushTool(m_tool);
        m_tool->setEraserCursor(state == Erase);
    } else if (main && m_current >= 0 && main->hasAttached(m_tool)) {
        main->detachBrushTool(m_tool);
    }
    m_state = state;
}

PreviewBrushEngineController::BrushState PreviewBrushEngineCallableWrapper::brushState() const
{
    return m_state;
}

void PreviewBrushEngineCallableWrapper::setBrushInColor(QColor const& color)
{
    if (color == m_inColor)
        return;
    m_inColor = color;
    updateVisualizedEffect(m_dirty);
}

void PreviewBrushEngineCallableWrapper::setBrushOutColor(QColor const& color)
{
    if (color == m_outColor)
        return;
    m_outColor = color;
    updateVisualizedEffect(m_dirty);
}

void PreviewBrushEngineCallableWrapper::setBrushSize(int size)
{
    m_tool->setBrushWidth(unsigned(std::max(size, 0)));
}

void PreviewBrushEngineCallableWrapper::setBrushStrokeEnabled(bool on)
{
    dropStaleRecords();
    if (m_manager && m_current >= 0)
        m_manager->setBrushStrokeEnabled(on);
    if (!brushedPhase() && sourceCount() >= 2)
        reallocateBrushData();
    m_strokeOn = on;
    updateVisualizedEffect(m_dirty);
}

QList<PreviewBrushData> PreviewBrushEngineCallableWrapper::brushData() const
{
    if (!m_enabled || recordsStale())
        return {};
    return m_engine->brushDataSet();
}

QList<ImageMasks> PreviewBrushEngineCallableWrapper::masks()
{
    dropStaleRecords();
    QList<ImageMasks> list;
    if (!m_enabled || !brushedPhase())
        return list;
    for (PreviewBrushData const& record : m_engine->brushDataSet())
        list.append(record.acquireImageMasks());
    return list;
}

bool PreviewBrushEngineCallableWrapper::hasBrushData() const
{
    if (brushedPhase())
        return true;
    if (!m_manager)
        return false;
    for (PhaseHDRImageScenePivot* pivot : m_manager->allPivots())
        if (PhaseImage* top = pivot->topPhase(); top && top->phase() == MergeEnginePhases::Brushed)
            return true;
    return false;
}

void PreviewBrushEngineCallableWrapper::setBrushData(QList<PreviewBrushData> const& records)
{
    if (!m_manager || m_current < 0 || !m_manager->activatedPivot())
        return;
    if (records.size() != sourceCount())
        throw InvalidArgumentException(QStringLiteral("size not matched"));
    const QSize size = m_manager->activatedPivot()->current().imageSize();
    for (PreviewBrushData const& record : records)
        if (record.isNull() || record.size() != size)
            throw InvalidArgumentException(QStringLiteral("size not matched"));
    dropStaleRecords();
    if (brushedPhase())
        doClear();
    m_engine->setBrushDataSet(records);
    initCurrentPhaseImage();
    const QSize preview = m_manager->mainSourceImage().size();
    m_dirty = QRect(QPoint(0, 0), QPoint(preview.width() - 1, preview.height() - 1));
    updateVisualizedEffect(m_dirty);
}

void PreviewBrushEngineCallableWrapper::clearAll()
{
    if (m_current >= 0 && brushedPhase())
        doClear();
}

void PreviewBrushEngineCallableWrapper::onBrushMoved(QVector<QPoint> const& points)
{
    if (m_state == NoBrush || m_current < 0 || !m_manager)
        return;
    dropStaleRecords();
    const QVector<QPoint> mapped = m_manager->viewToImage(points);
    const int width = int(m_tool->brushWidth());
    const QSize preview = m_manager->mainSourceImage().size();
    const QRect clipped = moveRegion(mapped, width) & QRect(QPoint(0, 0), preview);
    if (clipped.isEmpty())
        return;
    m_dirty |= clipped;
    if (!brushedPhase() || m_engine->brushDataSet().size() != sourceCount())
        reallocateBrushData();
    m_engine->updateBrushData(m_current, mapped, brushModeOf(m_state), width);
    if (!brushedPhase())
        initCurrentPhaseImage();
    updateVisualizedEffect(clipped);
}

QRect PreviewBrushEngineCallableWrapper::moveRegion(QVector<QPoint> const& points, int width) const
{
    QRect region;
    const int half = width / 2;
    for (QPoint const& p : points)
        region |= QRect(p.x() - half, p.y() - half, width, width);
    return region;
}

void PreviewBrushEngineCallableWrapper::onScenePivotIndexChanged(qint32 previous, qint32 current)
{
    if (!m_enabled)
        return;
    if (current == -1) {
        if (previous >= 0 && m_manager && m_manager->mainPivot()->hasAttached(m_tool))
            m_manager->mainPivot()->detachBrushTool(m_tool);
        m_hasBrushed = false;
    } else if (m_manager && m_manager->activatedPivot()) {
        const bool wasBrushing = m_hasBrushed;
        m_current = current;
        dropStaleRecords();
        PhaseHDRImageScenePivot* pivot = m_manager->activatedPivot();
        auto* found = dynamic_cast<BrushedPhaseImage*>(pivot->phaseImageByPhase(MergeEnginePhases::Brushed));
        if (!found && wasBrushing && m_hasBrushed)
            found = makeBrushedPhase(pivot, current);
        m_hasBrushed = found != nullptr;
        updateVisualizedEffect(m_dirty);
    }
    m_current = current;
}

void PreviewBrushEngineCallableWrapper::onScenePivotChanged(PhaseHDRImageScenePivot* previous,
                                                            PhaseHDRImageScenePivot*)
{
    if (previous && previous->hasAttached(m_tool))
        previous->detachTool(m_tool);
}

void PreviewBrushEngineCallableWrapper::onScenePivotCountChanged(qint32, qint32 count)
{
    if (!m_enabled && count >= 2) {
        m_enabled = true;
    } else if (m_enabled && count < 2) {
        if (m_manager && m_manager->mainPivot()->hasAttached(m_tool))
            m_manager->mainPivot()->detachBrushTool(m_tool);
        doClear();
        m_current = -1;
        m_enabled = false;
    }
}

void PreviewBrushEngineCallableWrapper::onZoomImageSizeChanged()
{
    updateVisualizedEffect(m_dirty);
}

BrushedPhaseImage* PreviewBrushEngineCallableWrapper::makeBrushedPhase(PhaseHDRImageScenePivot* pivot, int index)
{
    const QList<PreviewBrushData> records = m_engine->brushDataSet();
    PhaseImage* top = pivot->topPhase();
    // A source beyond the record list (the source count changed since the
    // records were made) shows no brushed phase until the next stroke.
    if (!top || index < 0 || index >= records.size())
        return nullptr;
    auto* brushed = new BrushedPhaseImage(top->image(), records.at(index));
    pivot->setImage(brushed);
    return brushed;
}

void PreviewBrushEngineCallableWrapper::reallocateBrushData()
{
    if (!m_manager || !m_manager->activatedPivot())
        return;
    const QSize size = m_manager->activatedPivot()->current().imageSize();
    QList<PreviewBrushData> records;
    for (int i = 0; i < sourceCount(); ++i)
        records.append(PreviewBrushData(size));
    m_engine->setBrushDataSet(records);
}

void PreviewBrushEngineCallableWrapper::initCurrentPhaseImage()
{
    if (!m_manager || !m_manager->activatedPivot())
        return;
    m_hasBrushed = makeBrushedPhase(m_manager->activatedPivot(), m_current) != nullptr;
}

void PreviewBrushEngineCallableWrapper::doClear()
{
    if (m_manager) {
        for (PhaseHDRImageScenePivot* pivot : m_manager->allPivots())
            pivot->revertByPhase(MergeEnginePhases::Brushed);
        m_manager->updateMainPivotImages();
    }
    m_engine->reset();
    m_hasBrushed = false;
    m_dirty = QRect();
}

void PreviewBrushEngineCallableWrapper::updateVisualizedEffect(QRect const& rect)
{
    BrushedPhaseImage* brushed = brushedPhase();
    if (!brushed || !m_manager)
        return;
    HDRPreviewImage& preview = m_manager->mainSourceImage();
    const QRect area = rect & QRect(QPoint(0, 0), preview.size());
    if (m_strokeOn && !area.isEmpty() && !recordsStale()) {
        ConversionManipulater<HDRPreviewImage>(&preview, area) << m_manager->activatedPivot()->current();
        m_visualizer->applyBrush(preview, preview, brushed->brushData(), m_inColor, m_outColor, area);
        QRectF view(area);
        m_manager->imageToView(view);
        const QSize zoom = m_manager->zoomImageSize();
        const QRect target = (view & QRectF(0, 0, zoom.width(), zoom.height())).toAlignedRect();
        if (!target.isEmpty()) {
            QRectF source(target);
            m_manager->viewToImage(source, true);
            ImageReSampleEngine::ReSample(m_manager->zoomImage(), target, preview, source);
        }
    }
    m_manager->mainPivot()->getWritableHDRScene()->update();
}
