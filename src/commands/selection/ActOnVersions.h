// The versions a panel's command acts on (applying a preset, keywords or a
// keyword set): with the multi-image view on and the main window not
// showing thumbnails only, the active versions of the top browser's
// selection; otherwise all its selected versions. The browser window and
// the main window live above this layer; they install what is read here.
#pragma once

#include "core/base/DbID.h"

#include <QList>

#include <functional>

class SelectionList;

namespace ActOnVersions {

struct Hooks
{
    // The selection of the top browser window; null when there is none.
    std::function<SelectionList*()> topSelection;
    // Whether the main window shows thumbnails only.
    std::function<bool()> thumbnailsOnly;
};

// Replaces the hooks (start-up, tests).
void installHooks(const Hooks& hooks);

// Empty when no selection can be had.
QList<DbID> versions();

// The top browser's selection through the hook; null when there is none.
SelectionList* topSelection();

} // namespace ActOnVersions
