#include "filters/color/WorkingToMonitor.h"

#include "color/ICCManager.h"
#include "color/ICCProfile.h"
#include "color/ICCTransform.h"
#include "core/base/BError.h"
#include "core/state/Globals.h"
#include "image/BImage.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"

#include <QDebug>

#include <mutex>

namespace {

std::mutex s_stateLock;
WorkingToMonitor::DisplayState s_state;

QSharedPointer<ICCTransform> chainTransform(const BString& source, const QString& proof, const BString& monitor)
{
    BString names[4];
    bool flags[4] = {true, false, true, false};
    int n = 0;
    names[n++] = source.isEmpty() ? ICCManager::workingSpace(-1) : source;
    if (!proof.isEmpty()) {
        names[n++] = BString(proof);
        names[n++] = BString(proof);
    }
    names[n++] = monitor;
    if (n == 2)
        flags[1] = false;
    return ICCManager::instance()->getTransform(n, names, true, 161, flags);
}

} // namespace

void WorkingToMonitor::publishDisplayState(bool clippingWarning)
{
    DisplayState state;
    state.clippingWarning = clippingWarning;
    if (globals) {
        state.softProofing = globals->useSoftProofing;
        state.proofProfile = globals->softProofingProfile.toQString();
        state.shadowWarn = globals->shadowWarn;
        state.highlightWarn = globals->hilightWarn;
    }
    setDisplayState(state);
}

void WorkingToMonitor::setDisplayState(const DisplayState& state)
{
    std::lock_guard<std::mutex> locker(s_stateLock);
    s_state = state;
}

WorkingToMonitor::DisplayState WorkingToMonitor::displayState()
{
    std::lock_guard<std::mutex> locker(s_stateLock);
    return s_state;
}

QString WorkingToMonitor::name()
{
    return QStringLiteral("WorkingToMonitor");
}

bool WorkingToMonitor::needsToRun(ProcessingSettings const&, PipeSettings const&)
{
    BString name;
    return !ICCManager::instance()->getMonitorProfile(name, 0).isNull();
}

void WorkingToMonitor::run(ProcessingSettings const&, PipeSettings const& pipe, StackTile& tile)
{
    BImage* image = tile.image();
    if (!image || !image->isFormat(1, pipe.tileSize.width(), pipe.tileSize.height(), 3, 2, true, pipe.pad))
        qFatal("Bad tile format!");
    // The preview pipe's JPEGs carry the space they were encoded in.
    const auto* jpeg = dynamic_cast<const SimpleJpegExtraPipeSettings*>(pipe.extraSettings);
    // The image's part of the tile at this stage's own step.
    const AssetPtr<TileStack> stack = tile.stack();
    const QSize active = stack ? stack->activeSize(tile.column(), tile.row(), tile.currentStep()) : QSize();
    convert(image, displayState(), jpeg ? jpeg->profile : BString(), active);
}

void WorkingToMonitor::convert(BImage* image, const DisplayState& state, const BString& source, QSize active)
{
    BString monitorName;
    QSharedPointer<ICCProfile> monitor = ICCManager::instance()->getMonitorProfile(monitorName, 0);
    if (state.clippingWarning)
        image->warnImage(state.shadowWarn, state.highlightWarn);
    if (!monitor)
        return;
    QString proof = state.softProofing ? state.proofProfile : QString();
    QSharedPointer<ICCTransform> transform;
    try {
        transform = chainTransform(source, proof, monitorName);
    } catch (const BError&) {
        transform.reset();
    }
    if (!transform && !proof.isEmpty()) {
        // A proof chain that fails (by error or by a profile that does not
        // load) is tried once without the proof profile, for this run only.
        qDebug() << "Soft proofing with" << proof << "failed; showing without it";
        proof.clear();
        try {
            transform = chainTransform(source, proof, monitorName);
        } catch (const BError&) {
            transform.reset();
        }
    }
    if (!transform)
        return;
    bool volatile cancel = false;
    if (active.isValid() && !active.isEmpty())
        transform->applyArea(image, cancel, active);
    else
        transform->ApplyFast(image, cancel, 0, 0, false, 0);
    transform->releaseTransform();
}
