// The region kinds the program can make, by type: each shape's library
// part adds its maker at start-up, and the settings model's readers create
// regions through the table.
#pragma once

#include "settings/RegionFactory.h"

#include <QMap>

#include <functional>

class RegionKinds : public RegionFactory
{
public:
    using Maker = std::function<SettingsRegion*()>;

    // The one table; installed as the settings model's factory by install().
    static RegionKinds& instance();
    // The start-up step: adds the region kinds' makers and installs the
    // table (idempotent).
    static void install();

    // Adds or replaces the maker of a kind. Start-up only.
    void add(SettingsRegion::RegionType type, Maker maker);
    // Forgets a kind (tests).
    void remove(SettingsRegion::RegionType type);

    SettingsRegion* create(SettingsRegion::RegionType type) const override;

private:
    RegionKinds() = default;
    QMap<int, Maker> m_makers;
};
