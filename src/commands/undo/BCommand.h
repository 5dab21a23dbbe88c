// Common base of the program's concrete commands; they get their text from
// whoever creates them.
#pragma once

#include "commands/undo/BUndoCommand.h"

class BCommand : public BUndoCommand
{
public:
    BCommand() = default;
    ~BCommand() override;
};
