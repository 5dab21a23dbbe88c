// The base of the controllers that run an engine over the images of a pivots
// manager: it keeps the engine (not owned) and the manager (not owned, null
// until set). The trait names the manager's type.
#pragma once

template <typename Engine, typename Controller, typename Trait>
class EngineCallableWrapper : public Controller
{
public:
    using Manager = typename Trait::Manager;

    explicit EngineCallableWrapper(Engine* engine) : m_engine(engine) {}

    virtual void setScenePivot(Manager* const& manager) { m_manager = manager; }

protected:
    Engine* m_engine;
    Manager* m_manager = nullptr;
};
