#include "app/scene/sources/PhasePivotsRepository.h"

#include "app/base/HDRException.h"
#include "app/scene/view/HDRImageScene.h"
#include "app/scene/view/HDRImageViewerBase.h"
#include "app/scene/phases/PhaseHDRImageScenePivot.h"

PhasePivotsRepository::PhasePivotsRepository(QObject* parent) : QObject(parent) {}

PhasePivotsRepository::~PhasePivotsRepository() = default;

QList<HDRImage> PhasePivotsRepository::getHDRImages(QList<PhaseHDRImageScenePivot*> const& pivots) const
{
    QList<HDRImage> images;
    for (PhaseHDRImageScenePivot* pivot : pivots)
        images.append(pivot->current());
    return images;
}

QList<HDRImage> PhasePivotsRepository::selectedHDRImages() const
{
    return getHDRImages(selectedPivots());
}

QList<HDRImage> PhasePivotsRepository::allHDRImages() const
{
    return getHDRImages(allPivots());
}

PhasePivotsManipulatable::~PhasePivotsManipulatable() = default;

// ---- AbstractPivotsRepositoryManager ----

AbstractPivotsRepositoryManager::AbstractPivotsRepositoryManager(QObject* parent) : PhasePivotsRepository(parent) {}

AbstractPivotsRepositoryManager::~AbstractPivotsRepositoryManager() = default;

QList<PhaseHDRImageScenePivot*> AbstractPivotsRepositoryManager::allPivots() const
{
    return m_pivots;
}

QList<PhaseHDRImageScenePivot*> AbstractPivotsRepositoryManager::selectedPivots() const
{
    QList<PhaseHDRImageScenePivot*> pivots;
    for (int index : m_selection)
        if (index >= 0 && index < m_pivots.size())
            pivots.append(m_pivots.at(index));
    return pivots;
}

QList<int> AbstractPivotsRepositoryManager::selectedIndex() const
{
    return m_selection;
}

PhaseHDRImageScenePivot* AbstractPivotsRepositoryManager::activatedPivot() const
{
    return m_active;
}

MergeSourceConstraint AbstractPivotsRepositoryManager::constraint() const
{
    return m_constraint;
}

HDRImage AbstractPivotsRepositoryManager::first() const
{
    return m_pivots.isEmpty() ? HDRImage() : m_pivots.first()->current();
}

void AbstractPivotsRepositoryManager::selectSources(QList<int> const& indexes)
{
    m_selection = indexes;
    emit sceneSelectedChanged();
}

void AbstractPivotsRepositoryManager::switchSource(int previous, int current)
{
    if (previous == current)
        throw InvalidArgumentException(QStringLiteral("previous slide item is equal to current"));
    if (current < -1 || current >= m_pivots.size())
        throw InvalidArgumentException(QStringLiteral("index out of range"));
    if (current == -1)
        deactivatePivot();
    else
        setActivatedPivot(m_pivots.at(current));
    emit scenePivotIndexChanged(previous, current);
}

void AbstractPivotsRepositoryManager::setActivatedPivot(PhaseHDRImageScenePivot* pivot)
{
    if (m_viewer)
        m_viewer->setHDRImageScenePivot(pivot);
    m_selection.removeAll(m_pivots.indexOf(m_active));
    m_selection.append(m_pivots.indexOf(pivot));
    PhaseHDRImageScenePivot* former = m_active;
    m_active = pivot;
    emit scenePivotChanged(former, pivot);
}

void AbstractPivotsRepositoryManager::deactivatePivot()
{
    if (m_viewer)
        m_viewer->setHDRImageScenePivot(nullptr);
    m_selection.removeAll(m_pivots.indexOf(m_active));
    m_active = nullptr;
    emit scenePivotChanged(nullptr, nullptr);
}

void AbstractPivotsRepositoryManager::removeSource(int index)
{
    const int former = m_pivots.size();
    m_selection.removeAll(index);
    if (index >= 0 && index < m_pivots.size()) {
        PhaseHDRImageScenePivot* pivot = m_pivots.takeAt(index);
        if (pivot == m_active) {
            // The viewer must not keep showing a pivot about to be deleted.
            if (m_viewer)
                m_viewer->setHDRImageScenePivot(nullptr);
            m_active = nullptr;
        }
        pivot->deleteLater();
        // The selection names pivots by position: those above the removed
        // one moved down.
        for (int& selected : m_selection)
            if (selected > index)
                --selected;
    }
    if (m_pivots.isEmpty()) {
        m_constraint = MergeSourceConstraint(0, -1, -1);
        emit scenePivotEmpty();
    }
    emit scenePivotCountChanged(former, m_pivots.size());
}

void AbstractPivotsRepositoryManager::collectSource()
{
    for (PhaseHDRImageScenePivot* pivot : m_pivots) {
        PhaseImage* top = pivot->topPhase();
        if (!top)
            continue;
        if (top->phase() == PhaseHDRImageScenePivot::Initialized) {
            pivot->revertByPhase(PhaseHDRImageScenePivot::Initialized);
        } else if (PhaseImage* source = pivot->phaseImageByPhase(PhaseHDRImageScenePivot::Initialized)) {
            *source = PhaseImage(HDRImage(), PhaseHDRImageScenePivot::Initialized);
        }
    }
}

void AbstractPivotsRepositoryManager::reloadAt(HDRImage const& image, int index)
{
    if (index < 0 || index >= m_pivots.size())
        throw InvalidArgumentException(QStringLiteral("index out of range"));
    PhaseHDRImageScenePivot* pivot = m_pivots.at(index);
    if (PhaseImage* source = pivot->phaseImageByPhase(PhaseHDRImageScenePivot::Initialized))
        *source = PhaseImage(image, PhaseHDRImageScenePivot::Initialized);
    else
        pivot->setImage(new PhaseImage(image, PhaseHDRImageScenePivot::Initialized));
}

void AbstractPivotsRepositoryManager::setImageViewer(HDRImageViewerBase* viewer)
{
    if (m_viewer == viewer)
        return;
    m_viewer = viewer;
}

// ---- SplitPivotsManager ----

SplitPivotsManager::SplitPivotsManager(QObject* parent) : AbstractPivotsRepositoryManager(parent) {}

SplitPivotsManager::~SplitPivotsManager() = default;

int SplitPivotsManager::insertSource(HDRImage const& image)
{
    auto* pivot = new SplitHDRImageScenePivot(image, new HDRImageScene);
    pivot->setParent(this);
    m_pivots.append(pivot);
    if (m_pivots.size() == 1)
        emit scenePivotEmptyChanged();
    return m_pivots.size() - 1;
}

void SplitPivotsManager::selectSources(QList<int> const&)
{
    throw LogicException(QStringLiteral("not supported"));
}
