// The DNG export task: waits for the master's camera reader and decoded
// sensor data, then writes the file.
#include "cameras/base/DNGWriter.h"

#include "cameras/base/CameraReader.h"
#include "tasks/threads/AutoUser.h"

#include <QDebug>

#include <utility>

namespace {

DNGWriter::MasterAccess s_access;

} // namespace

void DNGWriter::setMasterAccess(const MasterAccess& access)
{
    s_access = access;
}

DNGWriter::DNGWriter(const BaseAssetPtr& master, BString path)
    : IoAsset(BaseAssetPtr(), Asset::s_allocator), outputPath(std::move(path)), imageMaster(master)
{
}

DNGWriter::~DNGWriter() = default;

TMReturnStatus DNGWriter::fail()
{
    waitList()->lock();
    waitList()->setError(1);
    return TMReturnStatus(TMReturnStatus::Done, waitList());
}

TMReturnStatus DNGWriter::waitFor(Asset* asset, TMWaitList* list)
{
    m_waitingFor = BaseAssetPtr(asset);
    m_waitingWakes = list->wakeCount();
    return TMReturnStatus(TMReturnStatus::Wait, list);
}

TMReturnStatus DNGWriter::run()
{
    if (m_waitingFor) {
        // A reader or decode that failed is not asked for again and again.
        TMWaitList* waited = m_waitingFor->waitList();
        waited->lock();
        const bool woken = waited->wakeCount() != m_waitingWakes;
        const int error = waited->wakeError();
        waited->unlock();
        m_waitingFor.reset();
        if (woken && error != 0 && error != 1013) {
            qDebug() << "DNGWriter::run() - the master's data failed with" << error;
            return fail();
        }
    }
    if (outputPath.toQString().isEmpty()) {
        qDebug("DNGWriter::run() - no file name");
        return fail();
    }
    if (!imageMaster) {
        qDebug("DNGWriter::run() - no image master");
        return fail();
    }
    AutoUser used;
    const BaseAssetPtr readerAsset = s_access.readerAsset ? s_access.readerAsset(imageMaster.get()) : BaseAssetPtr();
    if (!readerAsset) {
        qDebug("DNGWriter::run() - no camera reader");
        return fail();
    }
    used.add(readerAsset.get());
    TMWaitList* list = readerAsset->waitRedispatch();
    if (!readerAsset->valid())
        return waitFor(readerAsset.get(), list);
    list->unlock();
    CameraReader* reader = s_access.reader ? s_access.reader(readerAsset.get()) : nullptr;
    if (!reader) {
        qDebug("DNGWriter::run() - no camera reader");
        return fail();
    }
    const BaseAssetPtr rawData = s_access.rawData ? s_access.rawData(imageMaster.get()) : BaseAssetPtr();
    if (!rawData) {
        qDebug("DNGWriter::run() - unable to get uncompressed raw data");
        return fail();
    }
    used.add(rawData.get());
    list = rawData->waitRedispatch();
    if (!rawData->valid())
        return waitFor(rawData.get(), list);
    list->unlock();
    const TBufferedPointer<unsigned short>* samples = s_access.samples ? s_access.samples(rawData.get()) : nullptr;
    if (!samples || !writeDngFile(*reader, *samples, outputPath.toQString()))
        return fail();
    m_written = true;
    touch();
    waitList()->lock();
    waitList()->setError(0);
    return TMReturnStatus(TMReturnStatus::Done, waitList());
}
