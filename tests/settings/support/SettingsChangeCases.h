// The change cases of the settings tests, shared with the catalog tests
// that store each change as history rows: settings before, the change, and
// the expected state after it.
#pragma once

#include "settings/Settings.h"
#include "settings/SettingsRegion.h"

#include <initializer_list>

#include <functional>
#include <vector>

namespace settingstest {

using Builder = std::function<Settings*()>;

struct ChangeCase
{
    const char* name;
    Builder before;
    Builder change;
    bool merge;
    const char* after;
};

// Base layer plus layers with the given ids at positions 1, 2, ... named
// after their id.
Settings* stack(std::initializer_list<int> ids);
SettingsLayer* base(Settings* settings);
Settings* baseWithRegions(int count, int current = -1);
// A change as a command or a reader builds it.
Settings* changeOf(std::initializer_list<SettingsLayer*> layers);
SettingsLayer* withRegion(SettingsLayer* layer, SettingsRegion::RegionType type, int id, int pos, double x);

// Every case; call ensureEnvironment() first.
const std::vector<ChangeCase>& changeCases();

} // namespace settingstest
