#include "app/scene/phases/PhaseHDRImageScenePivot.h"

#include "app/base/HDRException.h"
#include "app/scene/phases/AdjustmentsInitializedPhaseImage.h"
#include "app/scene/history/DataRecordUndoCommand.h"
#include "app/scene/view/HDRImageScene.h"
#include "app/base/UndoCommand.h"

#include <map>
#include <mutex>

// Before registration the ids hold the values they are registered with, so
// code running earlier still tells the phases apart.
unsigned int PhaseHDRImageScenePivot::Initialized = 0;
unsigned int DefaultPhaseHDRImageScenePivot::PreinitData = 400;
unsigned int MergeEnginePhases::Aligned = 1001;
unsigned int MergeEnginePhases::Composed = 1002;
unsigned int MergeEnginePhases::Optimized = 1003;
unsigned int MergeEnginePhases::Brushed = 1004;
unsigned int AdjustmentsPhases::Optimized = 3001;

unsigned int PhaseHDRImageScenePivot::registerPhase(unsigned int requested)
{
    // Filled during start-up, before any second thread exists.
    static std::map<unsigned int, unsigned int> registered;
    const unsigned int id = registered.count(requested) ? registered.rbegin()->first + 1 : requested;
    registered.emplace(id, id);
    return id;
}

void registerHDRPhases()
{
    static std::once_flag once;
    std::call_once(once, [] {
        MergeEnginePhases::Aligned = PhaseHDRImageScenePivot::registerPhase(1001);
        MergeEnginePhases::Composed = PhaseHDRImageScenePivot::registerPhase(1002);
        MergeEnginePhases::Optimized = PhaseHDRImageScenePivot::registerPhase(1003);
        MergeEnginePhases::Brushed = PhaseHDRImageScenePivot::registerPhase(1004);
        PhaseHDRImageScenePivot::Initialized = PhaseHDRImageScenePivot::registerPhase(0);
        DefaultPhaseHDRImageScenePivot::PreinitData = PhaseHDRImageScenePivot::registerPhase(400);
        AdjustmentsPhases::Optimized = PhaseHDRImageScenePivot::registerPhase(3001);

        SupportedCommandType::RawSetCommand = UndoCommand::registerCommand(1);
        UndoCommand::InitType = UndoCommand::registerCommand(0);
        registerFineTuneCommandTypes();
    });
}

PhaseHDRImageScenePivot::PhaseHDRImageScenePivot(QObject* parent) : HDRImageScenePivot(parent) {}

PhaseHDRImageScenePivot::~PhaseHDRImageScenePivot() = default;

HDRImage PhaseHDRImageScenePivot::current() const
{
    PhaseImage const* top = topPhase();
    return top ? top->image() : HDRImage();
}

InitializedPhaseSnapshot PhaseHDRImageScenePivot::initializedSnapshot() const
{
    const std::lock_guard<std::mutex> locker(m_stackLock);
    InitializedPhaseSnapshot snapshot;
    const auto* initialized = dynamic_cast<AdjustmentsInitializedPhaseImage const*>(phaseImageByPhase(Initialized));
    if (initialized) {
        snapshot.m_present = true;
        snapshot.m_dataSet = initialized->dataSet();
        snapshot.m_image = initialized->image();
    }
    return snapshot;
}

QList<PhaseImage*>::iterator PhaseHelper::search(QList<PhaseImage*>& stack, unsigned int phase)
{
    for (auto it = stack.end(); it != stack.begin();) {
        --it;
        if ((*it)->phase() == phase)
            return it;
    }
    return stack.end();
}

// ---- DefaultPhaseHDRImageScenePivot ----

DefaultPhaseHDRImageScenePivot::DefaultPhaseHDRImageScenePivot(HDRImageScene* scene) : m_scene(scene)
{
    m_scene->setParent(this);
}

DefaultPhaseHDRImageScenePivot::~DefaultPhaseHDRImageScenePivot()
{
    const std::lock_guard<std::mutex> locker(m_stackLock);
    qDeleteAll(m_stack);
    m_stack.clear();
}

HDRImageScene const* DefaultPhaseHDRImageScenePivot::getHDRScene() const
{
    return m_scene;
}

QGraphicsScene* DefaultPhaseHDRImageScenePivot::getGraphicsScene() const
{
    return m_scene;
}

HDRImageScene* DefaultPhaseHDRImageScenePivot::getWritableHDRScene()
{
    return m_scene;
}

QList<PhaseImage*>::iterator DefaultPhaseHDRImageScenePivot::find(unsigned int phase)
{
    auto it = PhaseHelper::search(m_stack, phase);
    if (it == m_stack.end())
        throw InvalidArgumentException(QStringLiteral("no such phase"));
    return it;
}

void DefaultPhaseHDRImageScenePivot::showTop()
{
    m_scene->setSceneImage(m_stack.last()->image());
}

void DefaultPhaseHDRImageScenePivot::setImage(PhaseImage* image)
{
    if (!image)
        throw InvalidArgumentException(QStringLiteral("null phase image"));
    {
        const std::lock_guard<std::mutex> locker(m_stackLock);
        if (image->phase() == PreinitData || image->phase() == Initialized) {
            qDeleteAll(m_stack);
            m_stack.clear();
        } else {
            auto it = PhaseHelper::search(m_stack, image->phase());
            if (it != m_stack.end()) {
                delete *it;
                m_stack.erase(it);
            }
        }
        m_stack.append(image);
    }
    showTop();
}

void DefaultPhaseHDRImageScenePivot::setPreviewImage(HDRPreviewImage const& preview)
{
    m_scene->setSceneImage(preview);
}

void DefaultPhaseHDRImageScenePivot::switchToPhase(unsigned int phase)
{
    {
        const std::lock_guard<std::mutex> locker(m_stackLock);
        auto it = find(phase);
        PhaseImage* image = *it;
        m_stack.erase(it);
        m_stack.append(image);
    }
    showTop();
}

void DefaultPhaseHDRImageScenePivot::revertToPhase(unsigned int phase)
{
    {
        const std::lock_guard<std::mutex> locker(m_stackLock);
        auto it = find(phase);
        for (auto above = it + 1; above != m_stack.end(); ++above)
            delete *above;
        m_stack.erase(it + 1, m_stack.end());
    }
    showTop();
}

void DefaultPhaseHDRImageScenePivot::replaceByPhase(unsigned int phase)
{
    {
        const std::lock_guard<std::mutex> locker(m_stackLock);
        auto it = find(phase);
        // Replacing the top by itself would delete the image it keeps.
        if (*it == m_stack.last())
            return;
        PhaseImage* image = *it;
        m_stack.erase(it);
        delete m_stack.takeLast();
        m_stack.append(image);
    }
    showTop();
}

void DefaultPhaseHDRImageScenePivot::revertByPhase(unsigned int phase)
{
    {
        const std::lock_guard<std::mutex> locker(m_stackLock);
        auto it = PhaseHelper::search(m_stack, phase);
        if (it == m_stack.end())
            return;
        for (auto from = it; from != m_stack.end(); ++from)
            delete *from;
        m_stack.erase(it, m_stack.end());
    }
    if (m_stack.isEmpty())
        m_scene->clear();
    else
        showTop();
}

PhaseImage* DefaultPhaseHDRImageScenePivot::phaseImageByPhase(unsigned int phase) const
{
    for (PhaseImage* image : m_stack)
        if (image->phase() == phase)
            return image;
    return nullptr;
}

PhaseImage* DefaultPhaseHDRImageScenePivot::topPhase() const
{
    return m_stack.isEmpty() ? nullptr : m_stack.last();
}

QList<unsigned int> DefaultPhaseHDRImageScenePivot::phases() const
{
    QList<unsigned int> ids;
    for (PhaseImage const* image : m_stack)
        ids.append(image->phase());
    return ids;
}

// ---- SplitHDRImageScenePivot ----

SplitHDRImageScenePivot::SplitHDRImageScenePivot() : m_scene(new HDRImageScene(this)) {}

SplitHDRImageScenePivot::SplitHDRImageScenePivot(HDRImage const& image, HDRImageScene* scene)
    : m_image(new PhaseImage(image, Initialized)), m_scene(scene)
{
    m_scene->setParent(this);
    m_scene->setSceneImage(image);
}

SplitHDRImageScenePivot::~SplitHDRImageScenePivot()
{
    const std::lock_guard<std::mutex> locker(m_stackLock);
    delete m_image;
    m_image = nullptr;
}

HDRImageScene const* SplitHDRImageScenePivot::getHDRScene() const
{
    return m_scene;
}

QGraphicsScene* SplitHDRImageScenePivot::getGraphicsScene() const
{
    return m_scene;
}

HDRImageScene* SplitHDRImageScenePivot::getWritableHDRScene()
{
    return m_scene;
}

void SplitHDRImageScenePivot::setImage(PhaseImage* image)
{
    if (!image)
        throw InvalidArgumentException(QStringLiteral("null phase image"));
    {
        const std::lock_guard<std::mutex> locker(m_stackLock);
        delete m_image;
        m_image = image;
    }
    m_scene->setSceneImage(HDRImage(image->image()));
}

void SplitHDRImageScenePivot::setPreviewImage(HDRPreviewImage const& preview)
{
    m_scene->setSceneImage(preview);
}

void SplitHDRImageScenePivot::checkPhase(unsigned int phase) const
{
    if (phase != Initialized && m_image)
        throw InvalidArgumentException(QStringLiteral("unknown phase"));
}

void SplitHDRImageScenePivot::switchToPhase(unsigned int phase)
{
    checkPhase(phase);
}

void SplitHDRImageScenePivot::revertToPhase(unsigned int phase)
{
    checkPhase(phase);
}

void SplitHDRImageScenePivot::replaceByPhase(unsigned int phase)
{
    checkPhase(phase);
}

void SplitHDRImageScenePivot::revertByPhase(unsigned int phase)
{
    checkPhase(phase);
    {
        const std::lock_guard<std::mutex> locker(m_stackLock);
        delete m_image;
        m_image = nullptr;
    }
    m_scene->clear();
}

PhaseImage* SplitHDRImageScenePivot::phaseImageByPhase(unsigned int phase) const
{
    return phase == Initialized ? m_image : nullptr;
}

PhaseImage* SplitHDRImageScenePivot::topPhase() const
{
    return m_image;
}
