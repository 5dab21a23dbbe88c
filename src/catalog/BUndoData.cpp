#include "catalog/BUndoData.h"

#include <QDebug>

bool BUndoData::redo()
{
    if (isEmpty())
        return true;
    qWarning() << "BUndoData::redo: replaying filed browse entries is not available; catalog" << catalog;
    return false;
}

bool BUndoData::undo()
{
    if (isEmpty())
        return true;
    qWarning() << "BUndoData::undo: replaying filed browse entries is not available; catalog" << catalog;
    return false;
}
