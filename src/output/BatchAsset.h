// One batch item on its way to disk. The batch controller stages it (the
// preflight gets the source decoded meanwhile) and later starts it; its task
// then runs in short steps: initialisation names every output's folder and
// file in one rename session and picks the pyramid level, processing takes
// the outputs one by one (presets merged into a private proxy of the version
// and pushed, the image rendered by an output asset, viewer, gallery pages;
// copies of the master file), and the finish reports to the controller.
// Every wait ends a run; the next run starts the phase again from its top,
// and the fields say where it left off.
//
// Nothing is rendered through the catalog's version: a proxy carries a copy
// of its row, so presets merged for one output never reach the catalog, the
// sidecar or the views.
#pragma once

#include "library/output/BatchItem.h"
#include "library/output/OutputAsset.h"
#include "library/versions/ProxyVersionAsset.h"
#include "library/versions/RawDataAsset.h"
#include "pipe/engine/TileStack.h"
#include "tasks/assets/Asset.h"

#include <QString>

#include <mutex>

class BatchAsset : public Asset, public OutputCompleteListener
{
public:
    enum State : quint32 { eNew = 0, eInitialising = 1, eProcessing = 2, eFinished = 3 };

    BatchAsset(BatchItem* item, const BaseAssetPtr& parent);
    // Gives a processed item back to its queue (which deletes it); an item
    // whose asset never ran stays queued.
    ~BatchAsset() override;

    // Called once by the controller after construction: makes the proxy and
    // says what must be ready before the item starts (a JPEG or TIFF
    // master's preflight, a RAW master's decoded sensor data); null when
    // nothing must (no version, copies only, no camera).
    BaseAssetPtr preflightAsset();

    TMReturnStatus run() override;
    bool valid() override;
    // The output asset wrote its image: when it was the item's last output,
    // the controller may start the next item.
    void outputComplete() override;

    // Renames the versions recorded in the own sidecar of a copied file
    // after the copy's name. False when there is no sidecar, it is empty or
    // it cannot be parsed or written.
    static bool CopyBatchRenameVersionsInXMP(const QString& copyPath);

    // The program-wide lock held while a viewer application is started.
    static std::mutex& externalAppLock();

    BatchItem* item() const { return m_item; }
    quint32 state() const { return m_state; }
    AssetPtr<ProxyVersionAsset> proxyVersion() const { return m_proxyVersion; }
    AssetPtr<TileStack> tileStack() const { return m_tileStack; }
    // The scale factor of an output of `format` for a stack of `size`
    // under `rotation` (quarter turns).
    static double scaleFactor(const OutputFormat* format, const QSize& size, int rotation);
    // The file-name template of an output completed with its extension
    // token: copies keep the original's extension, rendered files get
    // the encoder's.
    static QString completedTemplate(const OutputFormat* format);

private:
    // The phase steps; each ends by throwing the task's return status.
    void doInit();
    void doProcessing();
    void doClearSettings();
    void doPushSettings();

    // Dispatches the asset when needed; throws the step's wait when it is
    // not valid yet.
    void waitFor(Asset* asset);
    [[noreturn]] void completeWith(int error);
    [[noreturn]] void requeue();
    // Sets the own error code, then tells the controller that the item is
    // done; a failure also lets the output go.
    void reportDone(int error);
    // Lets the output asset of the current output go.
    void releaseOutput();
    void advance();
    void renderOutput(OutputFormat* format, int rotation);
    // Merges the output's presets into the proxy's settings; true when any
    // was merged (the settings must be pushed before rendering).
    bool mergePresets(const QStringList& presets);
    void galleryFollowUp(GalleryOutputFormat* gallery, const QString& written);
    // False when the copy the output asks for was not made whole (its
    // folder, its original, the file or a companion, or its import).
    bool copyOutput(CopyOutputFormat* copy, const QString& masterPath);
    int baseRotation();
    AssetPtr<ImageMasterAsset> master();

    quint32 m_state = eNew;
    BatchItem* m_item = nullptr;
    bool m_lastOutput = false;
    AssetPtr<ProxyVersionAsset> m_proxyVersion;
    AssetPtr<TileStack> m_tileStack;
    AssetPtr<RawDataAsset> m_rawData;
    AssetPtr<OutputAsset> m_outputAsset;
    AssetPtr<TileStack> m_postTileStack;
    BaseAssetPtr m_versionWriter;
    int m_cursor = 0;
    bool m_presetApplied = false;
    // A copy output of this item failed: the item ends as an error once its
    // other outputs are done.
    bool m_copyFailed = false;
    QString m_viewerApplication;
    QString m_viewerArguments;
    bool m_clearSettings = false;
    bool m_pushSettings = false;
    AutoUser* m_user = nullptr;
};
