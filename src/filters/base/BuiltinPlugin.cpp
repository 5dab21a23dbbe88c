#include "filters/base/BuiltinPlugin.h"

#include "exif/ExifList.h"
#include "filters/base/HistogramAsset.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/Pipe.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/PluginPipeSettingsImpl.h"
#include "tasks/threads/TMReturnStatus.h"
#include "tasks/threads/TMWaitList.h"

#include <QDebug>

namespace {
const QString s_builtinPluginName = QStringLiteral("TarvelBuiltin");
const QString s_histogramPrefix = QStringLiteral("histogram_");
// The pyramid level every built-in data object works on.
constexpr int kBuiltinDataMip = 4;

// The version a host pipe view renders; null for a view the host did not
// make (a plug-in's own) or a stack without a version.
PipeVersion* builtinDataVersion(PluginPipeSettings_0 const& pipe)
{
    auto* view = dynamic_cast<PluginPipeSettingsImpl const*>(&pipe);
    return view && view->settings() ? view->settings()->version : nullptr;
}

// Queues the asset when it is not valid; the running task then waits on its
// list (the scheduler releases the lock the wait keeps). An asset whose last
// run failed is not queued again (that would retry it for ever): its error
// code is the answer, 0 when it is ready.
int waitForBuiltinData(Asset* asset)
{
    const int failed = asset->waitList()->error();
    if (failed != 0 && !asset->valid()) {
        qWarning() << "BuiltinPlugin: data waited for failed with" << failed;
        return failed;
    }
    TMWaitList* list = asset->waitRedispatch();
    if (!asset->valid())
        throw TMReturnStatus(TMReturnStatus::Wait, list);
    list->unlock();
    return 0;
}
} // namespace

QString BuiltinPlugin::name()
{
    return s_builtinPluginName;
}

QString BuiltinPlugin::group()
{
    return s_builtinPluginName;
}

bool BuiltinPlugin::init(PluginHub_0* hub, int id, int groupId, QString const&)
{
    m_hub = hub;
    m_id = id;
    m_groupId = groupId;
    return true;
}

PluginDependency* BuiltinPlugin::createDependency(QString const& name)
{
    if (name.startsWith(s_histogramPrefix)) {
        const QString stepName = name.mid(s_histogramPrefix.size());
        if (Pipe::instance()->pipeline()->step(stepName) >= 0)
            return new HistogramDataImpl(stepName);
    } else if (name == QLatin1String("exiflist")) {
        return new ExifDataImpl;
    }
    return nullptr;
}

// HistogramDataImpl ---------------------------------------------------------

HistogramDataImpl::HistogramDataImpl(QString const& stepName)
    : m_stepName(stepName), m_red(256, 0), m_blue(256, 0), m_green(256, 0), m_luma(256, 0)
{
}

HistogramDataImpl::~HistogramDataImpl() = default;

HistogramAsset* HistogramDataImpl::pendingHistogram() const
{
    return m_histogram.get();
}

int HistogramDataImpl::run(PluginImageSettings_0 const&, PluginPipeSettings_0 const& pipe)
{
    if (!m_histogram) {
        PipeVersion* version = builtinDataVersion(pipe);
        const int step = Pipe::instance()->pipeline()->step(m_stepName);
        if (!version || step < 0) {
            qWarning() << "HistogramDataImpl::run: no version or no step" << m_stepName;
            return 0;
        }
        m_histogram = AssetPtr<HistogramAsset>(new HistogramAsset(version, step, kBuiltinDataMip));
    }
    // Kept across a wait, so that the next attempt reuses the same asset.
    if (const int failed = waitForBuiltinData(m_histogram.get())) {
        m_histogram.reset();
        return failed;
    }

    const HistogramAssetData& data = m_histogram->data;
    QVector<unsigned int>* bins[4] = {&m_red, &m_green, &m_blue, &m_luma};
    for (int k = 0; k < 4; ++k)
        std::copy(data.counts[k], data.counts[k] + 256, bins[k]->begin());
    m_total = data.total;
    m_maxRed = data.peak[0];
    m_maxGreen = data.peak[1];
    m_maxBlue = data.peak[2];
    m_maxLuma = data.peak[3];
    // An empty histogram keeps its "nothing seen" minimum above every level.
    const auto level = [](quint32 v) { return v > 0xffffu ? 0u : v; };
    m_lowRed = quint16(level(data.minimum[0]));
    m_lowGreen = quint16(level(data.minimum[1]));
    m_lowBlue = quint16(level(data.minimum[2]));
    m_lowLuma = level(data.minimum[3]);
    m_highRed = quint16(level(data.maximum[0]));
    m_highGreen = quint16(level(data.maximum[1]));
    m_highBlue = quint16(level(data.maximum[2]));
    m_highLuma = level(data.maximum[3]);
    m_histogram.reset();
    return eDone;
}

// ExifDataImpl --------------------------------------------------------------

ExifDataImpl::ExifDataImpl() = default;

ExifDataImpl::~ExifDataImpl() = default;

int ExifDataImpl::run(PluginImageSettings_0 const&, PluginPipeSettings_0 const& pipe)
{
    if (!m_exif) {
        m_version = builtinDataVersion(pipe);
        if (m_version)
            m_exif = m_version->exifAsset();
        if (!m_exif)
            return eDone;
    }
    if (const int failed = waitForBuiltinData(m_exif.get()))
        return failed;
    return eDone;
}

PluginOptionList_0 const* ExifDataImpl::exif() const
{
    if (!m_exif || !m_exif->valid() || !m_version)
        return nullptr;
    ExifList* list = m_version->exifList();
    return list ? list->proxy() : nullptr;
}
