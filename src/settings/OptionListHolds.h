// Whether an option list (perhaps null) holds a value of an option for an
// owner.
#pragma once

#include "options/OptionList.h"

inline bool optionListHolds(const OptionList* list, int id, int owner)
{
    return list && list->contains(id, owner);
}
