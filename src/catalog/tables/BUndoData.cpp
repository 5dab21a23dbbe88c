#include "catalog/BUndoData.h"

void BUndoData::clear()
{
    *this = BUndoData();
}
