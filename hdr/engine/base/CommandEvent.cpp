#include "engine/base/CommandEvent.h"

namespace HDREngine {

CommandEvent::CommandEvent() : m_stopped(false) {}

CommandEvent::~CommandEvent() = default;

} // namespace HDREngine
