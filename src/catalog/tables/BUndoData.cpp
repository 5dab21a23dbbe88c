#include "catalog/tables/BUndoData.h"

void BUndoData::clear()
{
    *this = BUndoData();
}
