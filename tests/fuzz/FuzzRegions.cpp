// The program's region kinds (polygons, curves and their clone forms) as
// settings texts and XMP packets carry them: a read is refused, or every
// region it holds has a catalog text that reads back as the same text, and
// the settings written from it read back the same, as a text and through an
// XMP packet.
#include "FuzzSupport.h"
#include "SettingsSeeds.h"

#include "regions/CBezierRegion.h"
#include "regions/CPolygonRegion.h"
#include "regions/CloneRegions.h"
#include "regions/RegionKinds.h"
#include "settings/RegionFactory.h"
#include "settings/SettingsLayer.h"

#include <memory>

namespace {

void ensureRegionsFuzzKinds()
{
    static const bool installed = [] {
        settingstest::ensureEnvironment();
        RegionKinds::install();
        return true;
    }();
    (void)installed;
}

template <class Shape>
Shape* regionsFuzzShape(int id, int pos, const QList<QPoint>& points, int feather)
{
    auto* shape = new Shape;
    shape->regionid = id;
    shape->regionpos = pos;
    for (const QPoint& point : points)
        shape->addPoint(point);
    shape->setFeatherRadius(feather);
    return shape;
}

std::unique_ptr<Settings> regionsFuzzSample()
{
    using namespace settingstest;
    auto settings = std::make_unique<Settings>(false);
    settings->addLayer(newLayer(0, 0));
    SettingsLayer* top = newLayer(2, 1);
    optionsOf(top).setDouble(QStringLiteral("exposureval"), 0, 0.5);
    const QList<QPoint> square{{10, 10}, {200, 12}, {190, 180}, {8, 170}};
    const QList<QPoint> wave{{0, 0}, {50, 80}, {120, -30}, {300, 40}, {280, 300}};
    top->addRegion(regionsFuzzShape<CPolygonRegion>(1, 0, square, 12));
    top->addRegion(regionsFuzzShape<CBezierRegion>(2, 1, wave, 0));
    auto* polygonClone = regionsFuzzShape<PolygonCloneRegion>(3, 2, square, 4);
    polygonClone->setOffset(QPoint(-40, 25));
    top->addRegion(polygonClone);
    auto* curveClone = regionsFuzzShape<BezierCloneRegion>(4, 3, wave, 30);
    curveClone->setOffset(QPoint(7, -9));
    curveClone->setName(BString(QStringLiteral("Patch")));
    top->addRegion(curveClone);
    settings->addLayer(top);
    settings->curLayer = 2;
    return settings;
}

} // namespace

std::vector<QByteArray> fuzzSeeds()
{
    ensureRegionsFuzzKinds();
    XQString text;
    regionsFuzzSample()->writeToString(text);
    return {QByteArray(1, 't') + text.toUtf8(), QByteArray(1, 'x') + fuzzseeds::settingsPacket(*regionsFuzzSample())};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    ensureRegionsFuzzKinds();
    const QByteArray bytes = fuzz::bytesOf(data + 1, size - 1);
    std::unique_ptr<Settings> read;
    if (data[0] == uint8_t('t')) {
        read = std::make_unique<Settings>(false);
        XQString text(QString::fromUtf8(bytes));
        if (!read->readFromString(text))
            return 0;
    } else {
        read = fuzzseeds::settingsFromPacket(bytes);
        if (!read)
            return 0;
    }
    for (SettingsLayer* layer : read->layersByPos) {
        for (SettingsRegion* region : layer->regions) {
            const QString row = region->toString();
            std::unique_ptr<SettingsRegion> fresh(RegionFactory::createRegion(
                QString::fromLatin1(SettingsRegion::typeText(region->type))));
            fuzz::check(fresh != nullptr, "a region read has a kind the factory cannot make");
            fuzz::check(fresh->fromString(row) && fresh->toString() == row,
                        "a region's catalog text changed on its way through the catalog");
        }
    }
    XQString written;
    if (!read->writeToString(written))
        return 0;
    Settings again(false);
    XQString copy = written;
    fuzz::check(again.readFromString(copy), "a settings text written from one read could not be read");
    XQString rewritten;
    fuzz::check(again.writeToString(rewritten) && rewritten == written,
                "regions changed on their way through a settings text");
    const std::unique_ptr<Settings> throughXmp = fuzzseeds::settingsFromPacket(fuzzseeds::settingsPacket(*read));
    fuzz::check(throughXmp != nullptr, "an XMP packet written from one read could not be read");
    XQString xmpWritten;
    fuzz::check(throughXmp->writeToString(xmpWritten) && xmpWritten == written,
                "regions changed on their way through an XMP packet");
    return 0;
}
