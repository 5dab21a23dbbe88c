#include "settings/DefaultDevelopList.h"

#include "options/OptionList.h"

const OptionList* DefaultDevelopList::instance()
{
    static const OptionList list = [] {
        OptionList defaults(false);
        defaults.clearMetaData();
        return defaults;
    }();
    return &list;
}
