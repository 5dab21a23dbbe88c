#include "filters/tone/AutoLevelFilter.h"

#include "core/base/BError.h"
#include "filters/base/HistogramAsset.h"
#include "image/BImage.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/TileStack.h"
#include "settings/ProcessingSettings.h"
#include "settings/SettingsLayer.h"
#include "tasks/threads/AutoUser.h"

QString AutoLevelFilter::name()
{
    return QStringLiteral("AutoLevel");
}

bool AutoLevelFilter::needsToRun(ProcessingSettings const& settings, PipeSettings const&)
{
    SettingsLayer* base = settings.layerByID(0);
    bool ok = false;
    return base && base->options && base->options->getBool(FactoryOption::autolevel, 0, ok);
}

QList<BaseAssetPtr> AutoLevelFilter::prerequisites(ProcessingSettings const&, PipeSettings const& pipe, StackTile&)
{
    const BaseAssetPtr histogram = pipe.version ? pipe.version->autoLevelHistogram() : BaseAssetPtr();
    if (!histogram)
        return QList<BaseAssetPtr>();
    return QList<BaseAssetPtr>{histogram};
}

void AutoLevelFilter::run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile)
{
    BImage* image = tile.image();
    const int tw = pipe.tileSize.width(), th = pipe.tileSize.height(), p = pipe.pad;
    if (!image || image->numChannels != 3 || image->bytesPerChannel != 2 || !image->planar || image->width != tw
        || image->height != th || image->width + 2 * image->padColumns != tw + 2 * p
        || image->height + 2 * image->padRows != th + 2 * p)
        qFatal("Bad tile format");
    AssetPtr<HistogramAsset> histogram(tile.prerequisite(0));
    if (!histogram)
        THROW_BERROR(QStringLiteral("AutoLevelFilter has no histogram"), BError::eMissingStatistics);
    AutoUser user;
    StackTile::waitValid(histogram.get(), user);
    SettingsLayer* base = settings.layerByID(0);
    if (!base)
        THROW_BERROR(QStringLiteral("AutoLevelFilter current settings layer is NULL"), BError::eNullLayer);
    if (!base->options)
        THROW_BERROR(QStringLiteral("AutoLevelFilter current option list is NULL"), BError::eNullOptionList);
    bool ok = false;
    const double shadow = base->options->getDouble(FactoryOption::shadowval, 0, ok);
    const double highlight = base->options->getDouble(FactoryOption::highlightval, 0, ok);
    const QSize active = tile.stack() ? tile.stack()->activeSize(tile.column(), tile.row(), step()) : QSize(tw, th);
    histogram->data.apply(image, QSize(active.width() + 2 * p, active.height() + 2 * p), float(shadow),
                          float(highlight));
}
