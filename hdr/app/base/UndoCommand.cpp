#include "app/base/UndoCommand.h"

#include <set>

unsigned int UndoCommand::InitType = 0;
unsigned int SupportedCommandType::RawSetCommand = 1;

UndoCommand::UndoCommand(unsigned int type) : m_type(type) {}

UndoCommand::UndoCommand(unsigned int type, QString const& text) : m_type(type), m_text(text) {}

UndoCommand::~UndoCommand() = default;

int UndoCommand::category() const
{
    return 0;
}

unsigned int UndoCommand::registerCommand(unsigned int requested)
{
    // Filled during start-up, before any second thread exists.
    static std::set<unsigned int> registered;
    const unsigned int id = registered.count(requested) ? *registered.rbegin() + 1 : requested;
    registered.insert(id);
    return id;
}
