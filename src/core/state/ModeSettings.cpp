#include "core/state/ModeSettings.h"

#include "core/state/Globals.h"

#include <QSettings>
#include <QStringList>

namespace {

std::function<QSize()>& sizeSource()
{
    static std::function<QSize()> source;
    return source;
}

struct DefaultLayout
{
    int layout;
    int spare;
    int placement[3];
    bool hidden[3];
};

// By mode. Sizes depend on the area and are filled in loadDefaultConfig.
const DefaultLayout kDefaults[ModeSettings::kModeCount] = {
    {1, 1, {2, 1, 0}, {true, true, false}},
    {3, 3, {0, 1, 2}, {false, false, false}},
    {3, 0, {0, 1, 2}, {true, false, false}},
    {1, 1, {0, 1, 0}, {true, true, false}},
    {2, 1, {2, 1, 0}, {true, true, false}},
    {0, 1, {0, 1, 2}, {false, false, false}},
    {3, 1, {0, 1, 2}, {true, false, false}},
    {1, 1, {0, 1, 0}, {true, true, false}},
};

} // namespace

QString ModeSettings::key(int mode)
{
    return QStringLiteral("/UberWindow/layout%1").arg(mode);
}

void ModeSettings::installSizeSource(std::function<QSize()> source)
{
    sizeSource() = std::move(source);
}

bool ModeSettings::hasSizeSource()
{
    return bool(sizeSource());
}

void ModeSettings::loadDefaultConfig(int m)
{
    if (m < 0 || m >= kModeCount)
        return;
    QSize area = sizeSource() ? sizeSource()() : QSize();
    if (area.width() < 0 || area.height() < 0)
        area = QSize(1024, 768);
    const int w75 = area.width() * 75 / 100;
    const DefaultLayout& d = kDefaults[m];
    mode = m;
    layout = d.layout;
    spare = d.spare;
    size = QSize(w75, area.height() * 80 / 100);
    for (int panel = 0; panel < 3; ++panel) {
        panelPlacement[panel] = d.placement[panel];
        panelHidden[panel] = d.hidden[panel];
    }
    switch (m) {
    case 1:
        outerSizes = {100, w75};
        innerSizes = {w75, 150};
        break;
    case 5:
        outerSizes = {100, w75};
        innerSizes = {150, w75};
        break;
    case 2:
    case 6:
        outerSizes = {100, 620};
        innerSizes = {380, 100};
        break;
    case 7:
        outerSizes = {100, 100};
        innerSizes = {400, 100};
        break;
    default:
        outerSizes = {100, 100};
        innerSizes = {100, 100};
        break;
    }
}

void ModeSettings::loadAll(QSettings& settings, ModeSettings* records)
{
    for (int i = 0; i < kModeCount; ++i) {
        ModeSettings& record = records[i];
        const QStringList stored = settings.value(key(i)).toStringList();
        if (stored.isEmpty() || stored.first().toInt() != 1) {
            record.loadDefaultConfig(i);
            continue;
        }
        // Short lists and words read as 0.
        const auto entry = [&stored](int at) { return at < stored.size() ? stored.at(at).toInt() : 0; };
        record.mode = i;
        record.layout = entry(1);
        record.spare = entry(2);
        record.size = QSize(entry(3), entry(4));
        for (int panel = 0; panel < 3; ++panel) {
            record.panelPlacement[panel] = entry(5 + 2 * panel);
            record.panelHidden[panel] = entry(6 + 2 * panel) != 0;
        }
        record.outerSizes = {entry(11), entry(12)};
        record.innerSizes.clear();
        for (int at = 13; at < stored.size() && record.innerSizes.size() < 3; ++at)
            record.innerSizes << stored.at(at).toInt();
        // A viewer collapsed to nothing under or beside the thumbnails would
        // stay out of reach: it gets the other part's share back.
        if ((i == 1 || i == 5) && record.innerSizes.size() >= 2 && record.innerSizes.at(1) == 0) {
            record.innerSizes.removeAll(0);
            if (!record.innerSizes.isEmpty())
                record.innerSizes << record.innerSizes.first();
        }
    }
}

void ModeSettings::saveAll(QSettings& settings, const ModeSettings* records)
{
    for (int i = 0; i < kModeCount; ++i) {
        const ModeSettings& record = records[i];
        if (!record.isLoaded() || record.mode < 0 || record.mode >= kModeCount)
            continue;
        QStringList stored{QStringLiteral("1"), QString::number(record.layout), QString::number(record.spare),
                           QString::number(record.size.width()), QString::number(record.size.height())};
        for (int panel = 0; panel < 3; ++panel)
            stored << QString::number(record.panelPlacement[panel]) << QString::number(record.panelHidden[panel] ? 1 : 0);
        for (int at = 0; at < 2; ++at)
            stored << QString::number(at < record.outerSizes.size() ? record.outerSizes.at(at) : 0);
        for (int inner : record.innerSizes)
            stored << QString::number(inner);
        settings.setValue(key(record.mode), stored);
    }
}

void ModeSettings::loadAllModes()
{
    if (globals)
        loadAll(globals->settings, globals->modeSettings);
}

void ModeSettings::saveAllModes()
{
    if (globals)
        saveAll(globals->settings, globals->modeSettings);
}
