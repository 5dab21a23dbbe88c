// An IoAsset that holds the bytes it has read (a file, an embedded preview)
// in a strip buffer. Subclasses set the valid flag when their data is loaded
// and clear it when they drop it. It lives beside the strip buffer, which the
// task layer below cannot name.
#pragma once

#include "image/TBufferedPointer.h"
#include "tasks/store/IoAsset.h"

#include <atomic>

class IoDataAsset : public IoAsset
{
public:
    IoDataAsset(const BaseAssetPtr& parent, Allocator* allocator);

    bool valid() override;
    void setValid(bool valid);

    // The bytes. Readers hold a use on the asset and take a copy of the
    // handle (which shares the strips and has its own read position).
    TBufferedPointer<unsigned char>& data() { return m_data; }

private:
    TBufferedPointer<unsigned char> m_data;
    // Atomic: the data mutex is waited for inside Qt, where the thread
    // sanitizer cannot see it order the bytes before the flag.
    std::atomic<bool> hasData{false};
};
