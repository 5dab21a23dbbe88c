// The import of a plain keyword list into a catalog's keyword tree: one
// keyword per line, tabs for nesting, ";" inside a name for further levels.
// The whole import happens in the constructor; the command cannot be
// undone, so its redo reports failure and the push discards it.
#pragma once

#include "catalog/joined/BUndoData.h"
#include "commands/undo/BCommand.h"
#include "core/base/DbID.h"

class QTextStream;

class ImportKeywordsCommand : public BCommand
{
public:
    ImportKeywordsCommand(QTextStream& stream, DbID parent);

    bool redo() override;
    bool undo() override;

    // What the import made, by node id.
    const BUndoData& record() const { return m_undoData; }

private:
    BUndoData m_undoData;
};
