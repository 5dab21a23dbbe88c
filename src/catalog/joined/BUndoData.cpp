#include "catalog/joined/BUndoData.h"

void BUndoData::clear()
{
    *this = BUndoData();
}
