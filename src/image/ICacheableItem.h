// An entry a cache holds and frees: the cache owns it and deletes it
// through this base when it drops the entry.
#pragma once

class ICacheableItem
{
public:
    virtual ~ICacheableItem() = default;
};
