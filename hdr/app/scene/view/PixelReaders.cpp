#include "app/scene/view/PixelReaders.h"

PixelReaders::PixelReaders() : m_state(std::make_shared<State>()) {}

PixelReaders::~PixelReaders() = default;

PixelReaders::Ticket PixelReaders::enter()
{
    std::shared_ptr<State> state = m_state;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        ++state->readers;
    }
    return Ticket(state.get(), [state](void*) {
        std::lock_guard<std::mutex> lock(state->mutex);
        if (--state->readers == 0)
            state->none.notify_all();
    });
}

void PixelReaders::waitForReaders()
{
    std::unique_lock<std::mutex> lock(m_state->mutex);
    m_state->none.wait(lock, [this] { return m_state->readers == 0; });
}

int PixelReaders::count() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->readers;
}
