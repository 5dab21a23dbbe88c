#include "library/thumbs/VersionWriterAsset.h"

#include "catalog/engine/BSqlTransaction.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/NewSettingsTable.h"
#include "catalog/tables/ThumbTable.h"
#include "catalog/joined/VersionTable.h"
#include "color/ICCManager.h"
#include "core/base/BError.h"
#include "library/base/AssetDataLocker.h"
#include "library/containers/ContainerAsset.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/output/JpegOutputAsset.h"
#include "library/base/PathAsset.h"
#include "library/versions/SettingsAsset.h"
#include "library/base/StepWait.h"
#include "library/versions/VersionStep.h"
#include "library/versions/VSettingsWriterAsset.h"
#include "library/thumbs/VersionThumbAsset.h"
#include "library/versions/VersionAsset.h"
#include "library/thumbs/VersionPreviewJpegAsset.h"
#include "pipe/engine/Pipe.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/TileStack.h"
#include "tasks/assets/Allocator.h"

#include <QDebug>
#include <QReadLocker>
#include <QSaveFile>
#include <QWriteLocker>

std::function<void(VersionWriterAsset*)> VersionWriterAsset::s_encodersMade;

namespace {

// An encoder of the version at `mip` through the post-processing pipe,
// converting the linear rendering into the first working space.
AssetPtr<JpegOutputAsset> writerEncoder(const AssetPtr<VersionAsset>& version, int mip, int quality)
{
    auto* extra = new PostImageExtraPipeSettings;
    extra->sourceProfile = BString(QStringLiteral("Zandrel Linear RGB.icc"));
    extra->outputProfile = ICCManager::workingSpace(0);
    extra->version = BaseAssetPtr(version.get());
    const AssetPtr<TileStack> stack(new TileStack(*PostPipe::instance(), extra, version.get(), mip, true));
    AssetPtr<JpegOutputAsset> encoder(new JpegOutputAsset(BaseAssetPtr()));
    encoder->setImage(stack);
    encoder->quality = quality;
    return encoder;
}

} // namespace

void installVersionRenderings()
{
    VSettingsWriterAsset::install();
    VersionWriterAsset::install();
    VersionPreviewJpegAsset::install();
    VersionThumbAsset::install();
}

VersionWriterAsset::VersionWriterAsset(AssetPtr<VersionAsset> version)
    : IoAsset(BaseAssetPtr(version.get()), Asset::s_heavyAllocator)
{
}

VersionWriterAsset::~VersionWriterAsset() = default;

void VersionWriterAsset::install()
{
    VersionAsset::installChild(VersionAsset::VersionWriterSlot, [](const AssetPtr<VersionAsset>& version) -> Asset* {
        return new VersionWriterAsset(version);
    });
}

int VersionWriterAsset::thumbMipLevel(int side)
{
    int level = 0;
    while (side > kMaxThumbSide) {
        if (++level == 4)
            break;
        side /= 2;
    }
    return level;
}

int VersionWriterAsset::previewMipLevel(int widthAt2, int widthAt1)
{
    if (widthAt2 >= kMaxThumbSide)
        return 2;
    return widthAt1 >= kMaxThumbSide ? 1 : 0;
}

AssetPtr<VersionAsset> VersionWriterAsset::version() const
{
    return AssetPtr<VersionAsset>(BaseAssetPtr(parentAsset()));
}

AssetRef VersionWriterAsset::writtenVersion()
{
    return AssetRef(parentAsset());
}

bool VersionWriterAsset::valid()
{
    const AssetPtr<VersionAsset> theVersion = version();
    return !theVersion || !theVersion->isModified();
}

void VersionWriterAsset::dropEncoders()
{
    for (AssetPtr<JpegOutputAsset>* encoder : {&thumbOutput, &previewOutput}) {
        if (*encoder) {
            (*encoder)->removeDependent(this);
            (*encoder)->setImage(AssetPtr<TileStack>());
        }
        *encoder = AssetPtr<JpegOutputAsset>();
    }
    folderContainer = AssetPtr<ContainerAsset>();
}

TMReturnStatus VersionWriterAsset::run()
{
    if (const int failed = lastWaitError()) {
        dropEncoders();
        return stepComplete(this, failed);
    }
    setWriteAgain(false);
    AssetPtr<VersionAsset> theVersion;
    AssetPtr<ImageMasterAsset> master;
    AutoUser user;
    TMReturnStatus status;
    if (!stepVersionAndMaster(this, "VersionWriterAsset::run()", theVersion, master, user, status))
        return status;
    if (!master->fileExists.load()) {
        qWarning("VersionWriterAsset::run() - the master's file is missing");
        return stepComplete(this, 1);
    }
    const BaseAssetPtr masterFolder = master->pathAsset();
    if (masterFolder && !stepWaitValid(masterFolder.get(), user, status))
        return status;
    const AssetPtr<SettingsAsset> settings = theVersion->settingsAsset();
    if (!settings) {
        qDebug("No Sa!!!");
    } else {
        if (!stepWaitValid(settings.get(), user, status))
            return status;
        // The catalog holds what is rendered.
        if (settings->isModified()) {
            QWriteLocker tables(&NewSettingsTable::s_rwLock);
            SettingsDataLocker locker(settings.get());
            if (!settings->write())
                qWarning("VersionWriterAsset::run() - the settings could not be written first");
        }
    }
    BaseAssetPtr pathNode;
    switch (findPreviewFolder(master, folderContainer, pathNode, user, status)) {
    case PreviewFolderStep::Wait:
        return status;
    case PreviewFolderStep::Failed:
        folderContainer = AssetPtr<ContainerAsset>();
        qWarning("VersionWriterAsset::run() - no folder container");
        return stepComplete(this, 1);
    case PreviewFolderStep::Ready:
        break;
    }

    const bool made = !thumbOutput || !previewOutput;
    try {
        if (!thumbOutput) {
            renderedChange = theVersion->changeCount();
            const QSize full = theVersion->tileStack(0)->size();
            thumbOutput = writerEncoder(theVersion, thumbMipLevel(qMax(full.width(), full.height())), kThumbQuality);
            // The encoders (and the tiles they ask for) render at the
            // writer's priority from the start, not only while it waits.
            thumbOutput->addDependent(this, 0);
        }
        if (!previewOutput) {
            const int level = previewMipLevel(theVersion->tileStack(2)->size().width(),
                                              theVersion->tileStack(1)->size().width());
            previewOutput = writerEncoder(theVersion, level, kPreviewQuality);
            // The viewer shows a preview first: restarts at every MCU row
            // let its decode run on several threads.
            previewOutput->restartRows = 1;
            previewOutput->addDependent(this, 0);
        }
    } catch (const BError& error) {
        qWarning().noquote() << "VersionWriterAsset::run() -" << error.message();
        dropEncoders();
        return stepComplete(this, int(error.type()));
    }
    if (made && s_encodersMade)
        s_encodersMade(this);
    if (!stepWaitValid(thumbOutput.get(), user, status) || !stepWaitValid(previewOutput.get(), user, status))
        return status;

    const int result = store(theVersion, pathNode);
    user.clear();
    allocator()->touchAsset(this);
    return stepComplete(this, result);
}

int VersionWriterAsset::store(const AssetPtr<VersionAsset>& theVersion, const BaseAssetPtr& pathNode)
{
    bool complete = true;
    const QByteArray preview = previewOutput->size() > 0 ? previewOutput->data() : QByteArray();
    if (preview.isEmpty()) {
        qWarning("VersionWriterAsset::run() - the preview encoder produced no bytes");
        complete = false;
    } else {
        QReadLocker paths(&PathAsset::s_rwlock);
        const QString name = theVersion->getPreviewFileName(pathNode).toQString();
        // Written beside and renamed over the old file: a reader meanwhile
        // gets the old preview or the new one, never a part.
        QSaveFile file(name);
        if (name.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(preview) != preview.size()
            || !file.commit()) {
            qWarning().noquote() << "VersionWriterAsset::run() - cannot write the preview" << ('"' + name + '"')
                                 << file.errorString();
            complete = false;
        }
    }

    AssetDataLocker locker(this);
    bool stored = false;
    const QByteArray thumb = thumbOutput->size() > 0 ? thumbOutput->data() : QByteArray();
    if (thumb.isEmpty()) {
        qWarning("VersionWriterAsset::run() - the thumbnail encoder produced no bytes");
        complete = false;
    } else {
        VersionTableItem row = theVersion->versionRow();
        ThumbTable::ThumbTableData data;
        data.bytes = thumb;
        if (row.thumbID.isComplete()) {
            stored = CatalogTables::instance().thumbTable().updateThumb(row.thumbID, data);
        } else {
            // The new Thumb row and the Version row naming it go in
            // together, or neither does.
            BSqlTransaction transaction(theVersion->id().catalog(), true);
            if (transaction.transaction()) {
                row.thumbID = CatalogTables::instance().thumbTable().addThumb(data, theVersion->id().catalog());
                stored = row.thumbID.isComplete() && CatalogTables::instance().versionTable().updateItem(row)
                         && transaction.commit();
            }
            if (stored)
                theVersion->setThumbID(row.thumbID);
        }
        if (!stored) {
            qWarning() << "VersionWriterAsset::run() - cannot store the thumbnail of version" << theVersion->id();
            complete = false;
        }
    }
    dropEncoders();
    theVersion->invalidateThumb(VersionAsset::ThumbWritten);
    // A change that came while the encoders rendered is not in these
    // renderings: the version stays dirty and is written again.
    if (complete && theVersion->changeCount() == renderedChange)
        theVersion->setModified(false);
    return complete ? 0 : 1;
}
