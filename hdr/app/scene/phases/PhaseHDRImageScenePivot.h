// Phase pivots keep a stack of images, each tagged with the phase that made
// it: the source at the bottom, what later processing derived from it above.
// Phase ids come from one registry filled once at start-up.
#pragma once

#include "app/scene/view/HDRImageScenePivot.h"
#include "app/images/ComposedDataSet.h"
#include "app/images/HDRImage.h"
#include "app/images/HDRPreviewImage.h"
#include "app/images/PhaseImage.h"

#include <QList>

#include <mutex>

// The adjustments step's source as a render on another thread needs it: the
// copies share the radiance data and the pixels, so they stay valid while
// the GUI thread replaces or deletes the phase they came from.
struct InitializedPhaseSnapshot
{
    bool m_present = false;  // the pivot held an adjustments Initialized phase
    ComposedDataSet m_dataSet;
    HDRImage m_image;
};

class PhaseHDRImageScenePivot : public HDRImageScenePivot
{
    Q_OBJECT
public:
    explicit PhaseHDRImageScenePivot(QObject* parent = nullptr);
    ~PhaseHDRImageScenePivot() override;

    // A copy of the top phase's image, or a null image for an empty stack.
    HDRImage current() const override;

    // Takes ownership of `image`.
    virtual void setImage(PhaseImage* image) = 0;
    virtual void setPreviewImage(HDRPreviewImage const& preview) = 0;
    virtual void switchToPhase(unsigned int phase) = 0;
    virtual void revertToPhase(unsigned int phase) = 0;
    virtual void replaceByPhase(unsigned int phase) = 0;
    virtual void revertByPhase(unsigned int phase) = 0;
    // Owned by the pivot; valid until the stack changes.
    virtual PhaseImage* phaseImageByPhase(unsigned int phase) const = 0;
    virtual PhaseImage* topPhase() const = 0;

    // Any thread: the Initialized phase's data set and image, copied under
    // the stack lock.
    InitializedPhaseSnapshot initializedSnapshot() const;

    // The requested id when it is still free, else one above the greatest id
    // handed out so far.
    static unsigned int registerPhase(unsigned int requested);

    static unsigned int Initialized;

protected:
    // Held by every change of the stack and by initializedSnapshot(). Only the
    // GUI thread changes the stack, so its own reads need no lock. A standard
    // mutex, which the thread sanitizer sees (Qt's fast path it does not).
    mutable std::mutex m_stackLock;
};

struct MergeEnginePhases
{
    static unsigned int Aligned;
    static unsigned int Composed;
    static unsigned int Optimized;
    static unsigned int Brushed;
};

struct AdjustmentsPhases
{
    static unsigned int Optimized;
};

// Registers the phase ids and the first command type ids in the one order
// their values depend on. Part of registerHDRTypes().
void registerHDRPhases();

struct PhaseHelper
{
    // The topmost element of `phase`, or the end.
    static QList<PhaseImage*>::iterator search(QList<PhaseImage*>& stack, unsigned int phase);
};

class DefaultPhaseHDRImageScenePivot : public PhaseHDRImageScenePivot
{
    Q_OBJECT
public:
    // Becomes the parent of `scene`.
    explicit DefaultPhaseHDRImageScenePivot(HDRImageScene* scene);
    ~DefaultPhaseHDRImageScenePivot() override;

    HDRImageScene const* getHDRScene() const override;
    QGraphicsScene* getGraphicsScene() const override;
    HDRImageScene* getWritableHDRScene() override;

    void setImage(PhaseImage* image) override;
    void setPreviewImage(HDRPreviewImage const& preview) override;
    void switchToPhase(unsigned int phase) override;
    void revertToPhase(unsigned int phase) override;
    void replaceByPhase(unsigned int phase) override;
    void revertByPhase(unsigned int phase) override;
    PhaseImage* phaseImageByPhase(unsigned int phase) const override;
    PhaseImage* topPhase() const override;

    // Phase ids bottom first (for inspection).
    QList<unsigned int> phases() const;

    static unsigned int PreinitData;

protected:
    // Shows the top phase's image in the scene after a stack change; the
    // merge step's pivots show what the merge manager renders instead.
    virtual void showTop();

private:
    QList<PhaseImage*>::iterator find(unsigned int phase);

    QList<PhaseImage*> m_stack;
    HDRImageScene* m_scene;
};

class SplitHDRImageScenePivot : public PhaseHDRImageScenePivot
{
public:
    SplitHDRImageScenePivot();
    // Wraps `image` as the Initialized phase; becomes the parent of `scene`.
    SplitHDRImageScenePivot(HDRImage const& image, HDRImageScene* scene);
    ~SplitHDRImageScenePivot() override;

    HDRImageScene const* getHDRScene() const override;
    QGraphicsScene* getGraphicsScene() const override;
    HDRImageScene* getWritableHDRScene() override;

    void setImage(PhaseImage* image) override;
    void setPreviewImage(HDRPreviewImage const& preview) override;
    void switchToPhase(unsigned int phase) override;
    void revertToPhase(unsigned int phase) override;
    void replaceByPhase(unsigned int phase) override;
    void revertByPhase(unsigned int phase) override;
    PhaseImage* phaseImageByPhase(unsigned int phase) const override;
    PhaseImage* topPhase() const override;

private:
    void checkPhase(unsigned int phase) const;

    PhaseImage* m_image = nullptr;
    HDRImageScene* m_scene;
};
