#include "cameras/base/UnCompressedRawDataAsset.h"

#include "tasks/memory/CachingAllocator.h"
#include "tasks/assets/ChangeWhenUnused.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/threads/TMWaitList.h"

#include <QDebug>

Allocator* UnCompressedRawDataAsset::s_allocator = nullptr;

namespace {

std::atomic<UnCompressedRawDataAsset::DecodeStep> s_decodeStep{nullptr};

const bool s_registered = [] {
    MemoryManager::registerAllocator(&UnCompressedRawDataAllocatorRegistration::createAllocator);
    return true;
}();

Allocator* decodedAllocator()
{
    if (!UnCompressedRawDataAsset::s_allocator)
        MemoryManager::instance();
    return UnCompressedRawDataAsset::s_allocator;
}

} // namespace

Allocator* UnCompressedRawDataAllocatorRegistration::createAllocator()
{
    return new CachingAllocator(&UnCompressedRawDataAsset::s_allocator, 3, 6, 8, false,
                                QStringLiteral("UncompressedRawData"));
}

UnCompressedRawDataAsset::UnCompressedRawDataAsset(const BaseAssetPtr& master)
    : UnCompressedRawDataAsset(master, decodedAllocator())
{
}

UnCompressedRawDataAsset::UnCompressedRawDataAsset(const BaseAssetPtr& parent, Allocator* allocator)
    : Asset(parent, allocator)
{
    // Nobody else can reach the asset yet: no lock. The master makes it under
    // its child lock, and a completing decode takes the two the other way
    // round (its list's lock, then the master's as the last waiter lets go).
    waitList()->setPriorityFloor(kPriorityFloor);
}

UnCompressedRawDataAsset::~UnCompressedRawDataAsset() = default;

void UnCompressedRawDataAsset::setDecodeStep(DecodeStep step)
{
    s_decodeStep.store(step);
}

TMReturnStatus UnCompressedRawDataAsset::complete(int error)
{
    waitList()->lock();
    waitList()->setError(error);
    return TMReturnStatus(TMReturnStatus::Done, waitList());
}

TMReturnStatus UnCompressedRawDataAsset::run()
{
    if (DecodeStep step = s_decodeStep.load())
        return step(*this);
    qDebug("UnCompressedRawDataAsset::run() - no decoder installed");
    return complete(1);
}

void UnCompressedRawDataAsset::purge()
{
    decoded.store(false);
    samples = TBufferedPointer<unsigned short>();
}

void UnCompressedRawDataAsset::invalidate()
{
    changeWhenUnused(*this, [this] {
        decoded.store(false);
        samples = TBufferedPointer<unsigned short>();
    });
}
