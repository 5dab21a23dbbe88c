#include "library/versions/RedeyeSpotsFollowGeometry.h"

#include "filters/retouch/RedeyeTrack.h"
#include "options/OptionList.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/PipeFilter.h"
#include "pipe/engine/PipeSettings.h"
#include "settings/ProcessingSettings.h"
#include "settings/SettingsLayer.h"

#include <QDebug>
#include <QMap>

namespace RedeyeSpots
{
namespace
{
const char* const kSpotGeometryOptions[] = {"redeyeTrack", "rotateangle", "cropon",   "cropwidth",
                                            "cropheight",  "cropleft",    "croptop",  "cropstyle",
                                            "cropdpi",     "croppercent", "bMirrorOn"};

QString spotText(const BaseOptionList& list, const char* name)
{
    return list.getString(QLatin1String(name)).toQString();
}
} // namespace

bool touched(const BaseOptionList& change)
{
    for (const char* name : kSpotGeometryOptions) {
        if (change.contains(QLatin1String(name), 0))
            return true;
    }
    return false;
}

Geometry geometry(const BaseOptionList& after, const QSize& entering, ImagePipeline& pipeline)
{
    Geometry result;
    result.canvas = entering;
    ProcessingSettings settings;
    auto* options = new OptionList(true);
    *options = after;
    QMap<int, SettingsRegion*> noRegions;
    auto* base = new SettingsLayer(options, noRegions);
    base->layerId = 0;
    base->layerPos = 0;
    settings.addLayer(base);
    const PipeSettings pipe(0, true, nullptr, nullptr);

    const int rotation = pipeline.step(QStringLiteral("SpatialDistortion"));
    const int crop = pipeline.step(QStringLiteral("Crop"));
    if (rotation < 0)
        return result;
    // The stages from the rotation up to the crop, as a tile stack chains
    // them (a running stage's transform applies after the previous ones).
    const int end = crop > rotation ? crop : rotation + 1;
    for (int step = rotation; step < end; ++step) {
        PipeFilter* filter = pipeline.filter(pipeline.name(step));
        if (!filter || !filter->needsToRun(settings, pipe))
            continue;
        result.toCanvas = result.toCanvas * filter->transform(settings, pipe, result.canvas);
        result.canvas = filter->size(settings, pipe, result.canvas);
    }
    if (crop > rotation) {
        PipeFilter* cropper = pipeline.filter(pipeline.name(crop));
        if (cropper && cropper->needsToRun(settings, pipe)) {
            const QSize size = cropper->size(settings, pipe, result.canvas);
            const QPointF corner = cropper->transform(settings, pipe, result.canvas).inverted().map(QPointF(0, 0));
            result.cropped = true;
            result.crop = QRect(QPoint(qRound(corner.x()), qRound(corner.y())), size);
        }
    }
    return result;
}

Lists derive(const QString& track, const QSize& entering, const Geometry& geometry)
{
    Lists lists;
    RedeyeTrackTransForStra(track, entering, geometry.toCanvas).transToNewTrack(geometry.canvas, lists.straightened);
    if (geometry.cropped)
        RedeyeTrackTransForCrop(lists.straightened, geometry.canvas, geometry.crop)
            .transToNewTrack(geometry.crop.size(), lists.cropped);
    else
        lists.cropped = lists.straightened;
    return lists;
}

void apply(const BaseOptionList& current, OptionList* change, const QSize& entering, ImagePipeline& pipeline)
{
    if (!change || !touched(*change))
        return;
    if (entering.width() <= 0 || entering.height() <= 0) {
        qWarning() << "RedeyeSpots::apply: the image entering the rotation is" << entering
                   << "; the spot lists are left as they are";
        return;
    }
    OptionList after(true);
    after = current;
    after.update(change, false);
    const Lists lists = derive(spotText(after, "redeyeTrack"), entering, geometry(after, entering, pipeline));
    change->setString(QStringLiteral("redeyeTrackStra"), 0, lists.straightened);
    change->setString(QStringLiteral("redeyeTrackCrop"), 0, lists.cropped);
}
} // namespace RedeyeSpots
