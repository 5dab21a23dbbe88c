// The pictures of a merge or split step: an ordered list of phase pivots,
// the selected ones and the active one (the one the viewer shows). Changes
// are announced through signals; the step's slide bar drives the
// manipulation interface. GUI thread only.
#pragma once

#include "app/images/HDRImage.h"
#include "app/scene/view/HDRImageViewerBase.h"
#include "app/scene/sources/ImageLoader.h"

#include <QList>
#include <QObject>
#include <QPointer>

class PhaseHDRImageScenePivot;

class PhasePivotsRepository : public QObject
{
    Q_OBJECT
public:
    explicit PhasePivotsRepository(QObject* parent = nullptr);
    ~PhasePivotsRepository() override;

    virtual QList<PhaseHDRImageScenePivot*> allPivots() const = 0;
    virtual QList<PhaseHDRImageScenePivot*> selectedPivots() const = 0;
    virtual QList<int> selectedIndex() const = 0;
    virtual PhaseHDRImageScenePivot* activatedPivot() const = 0;

    QList<HDRImage> getHDRImages(QList<PhaseHDRImageScenePivot*> const& pivots) const;
    QList<HDRImage> selectedHDRImages() const;
    QList<HDRImage> allHDRImages() const;

signals:
    void scenePivotChanged(PhaseHDRImageScenePivot* previous, PhaseHDRImageScenePivot* current);
    void scenePivotIndexChanged(qint32 previousIndex, qint32 currentIndex);
    void sceneSelectedChanged();
    void scenePivotEmptyChanged();
    void scenePivotEmpty();
    void scenePivotHasExposureImage();
    void scenePivotCountChanged(qint32 previous, qint32 current);
    void sourceInsertEnabled(bool enabled);
    void sourceRemoveEnabled(bool enabled);
};

class PhasePivotsManipulatable
{
public:
    virtual ~PhasePivotsManipulatable();
    virtual int insertSource(HDRImage const& image) = 0;
    virtual void removeSource(int index) = 0;
    virtual void switchSource(int previous, int current) = 0;
    virtual void selectSources(QList<int> const& indexes) = 0;
    virtual MergeSourceConstraint constraint() const = 0;
    virtual void collectSource() = 0;
    virtual void reloadAt(HDRImage const& image, int index) = 0;
    virtual HDRImage first() const = 0;
};

class AbstractPivotsRepositoryManager : public PhasePivotsRepository, public PhasePivotsManipulatable
{
    Q_OBJECT
public:
    explicit AbstractPivotsRepositoryManager(QObject* parent = nullptr);
    ~AbstractPivotsRepositoryManager() override;

    QList<PhaseHDRImageScenePivot*> allPivots() const override;
    // Selected indexes that no longer name a pivot are skipped.
    QList<PhaseHDRImageScenePivot*> selectedPivots() const override;
    QList<int> selectedIndex() const override;
    PhaseHDRImageScenePivot* activatedPivot() const override;

    void removeSource(int index) override;
    // Throws InvalidArgumentException "previous slide item is equal to
    // current", or "index out of range" for a current index outside the list.
    void switchSource(int previous, int current) override;
    void selectSources(QList<int> const& indexes) override;
    MergeSourceConstraint constraint() const override;
    void collectSource() override;
    void reloadAt(HDRImage const& image, int index) override;
    HDRImage first() const override;

    virtual void setImageViewer(HDRImageViewerBase* viewer);
    HDRImageViewerBase* imageViewer() const { return m_viewer; }

    void setActivatedPivot(PhaseHDRImageScenePivot* pivot);
    void deactivatePivot();

protected:
    QPointer<HDRImageViewerBase> m_viewer;
    QList<PhaseHDRImageScenePivot*> m_pivots;
    QList<int> m_selection;
    PhaseHDRImageScenePivot* m_active = nullptr;
    MergeSourceConstraint m_constraint;
};

class SplitPivotsManager : public AbstractPivotsRepositoryManager
{
    Q_OBJECT
public:
    explicit SplitPivotsManager(QObject* parent = nullptr);
    ~SplitPivotsManager() override;

    int insertSource(HDRImage const& image) override;
    // The split step has no selection: LogicException "not supported".
    void selectSources(QList<int> const& indexes) override;
};
