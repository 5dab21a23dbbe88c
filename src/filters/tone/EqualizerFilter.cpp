#include "filters/tone/EqualizerFilter.h"

#include "filters/base/BaseLayerOptions.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "options/OptionTable.h"
#include "pipe/engine/Darodere.h"
#include "pipe/engine/StackTile.h"
#include "settings/ProcessingSettings.h"
#include "settings/SettingsLayer.h"

#include <cmath>

namespace {

// Outside profiler mode the table may not know the options at all.
bool known(OptionList const* options, int id)
{
    const OptionTable* table = options->constTable();
    return table && table->lookUp(id, 0) >= 0;
}

// The compensation in stops; 0 when the option is unknown or not a number.
double rawExposure(OptionList const* options)
{
    if (!known(options, FactoryOption::rawExposure))
        return 0.0;
    bool ok = false;
    const double ev = options->getDouble(FactoryOption::rawExposure, 0, ok);
    return std::isfinite(ev) ? ev : 0.0;
}

} // namespace

QString EqualizerFilter::name()
{
    return QStringLiteral("Equalizer");
}

bool EqualizerFilter::needsToRun(ProcessingSettings const& settings, PipeSettings const&)
{
    OptionList* options = baseLayerOptions(settings);
    if (!options || !known(options, FactoryOption::enableRawExposure))
        return false;
    bool ok = false;
    if (!options->getBool(FactoryOption::enableRawExposure, 0, ok))
        return false;
    return rawExposure(options) != 0.0;
}

void EqualizerFilter::run(ProcessingSettings const& settings, PipeSettings const&, StackTile& tile)
{
    OptionList* options = baseLayerOptions(settings);
    if (!options)
        return;
    const double ev = rawExposure(options);
    if (ev != 0.0)
        Darodere::applyExposure(tile.image(), ev);
}
