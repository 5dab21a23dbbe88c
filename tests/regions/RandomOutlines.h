// Seeded random outlined shapes of every kind: 3 to 40 anchors spread so
// that outlines often cross themselves, feathers 2 to 200, set for editing.
#pragma once

#include "settings/SettingsRegion.h"

#include <QPoint>
#include <QSize>

#include <random>

class CShapeRegion;

namespace regionstest {

// A polygon, curve, polygon clone or curve clone (`type`) placed within
// `area`, with ids `id`; clones get a random offset within the area.
CShapeRegion* randomOutline(std::mt19937& random, SettingsRegion::RegionType type, int id, QSize area,
                            int maxAnchors = 40);

} // namespace regionstest
