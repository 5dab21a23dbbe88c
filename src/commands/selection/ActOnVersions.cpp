#include "commands/selection/ActOnVersions.h"

#include "commands/selection/SelectionList.h"
#include "core/state/Globals.h"

namespace {

ActOnVersions::Hooks& actOnVersionsHooks()
{
    static ActOnVersions::Hooks hooks;
    return hooks;
}

} // namespace

void ActOnVersions::installHooks(const Hooks& hooks)
{
    actOnVersionsHooks() = hooks;
}

SelectionList* ActOnVersions::topSelection()
{
    const Hooks& hooks = actOnVersionsHooks();
    return hooks.topSelection ? hooks.topSelection() : nullptr;
}

QList<DbID> ActOnVersions::versions()
{
    const Hooks& hooks = actOnVersionsHooks();
    SelectionList* list = topSelection();
    if (!list)
        return {};
    const bool thumbnailsOnly = hooks.thumbnailsOnly && hooks.thumbnailsOnly();
    if (globals && globals->multiView && !thumbnailsOnly)
        return list->activeDbIDs();
    return list->selectedDbIDs();
}
