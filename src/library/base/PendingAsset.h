// The first step of a task that needs another asset: mark it in use, make
// sure it is being computed, and block on it while it is not valid.
#pragma once

class Asset;
class AutoUser;
class TMWaitList;

// The asset's locked wait list to return blocked on when it is not valid
// yet; null (nothing held) when it is.
TMWaitList* pendingWaitList(Asset* asset, AutoUser& user);
