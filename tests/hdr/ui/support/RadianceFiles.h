// Reading a radiance file back with pfstools: pfsin decodes it and pfsout
// writes it as a PFM file, which these helpers read.
#pragma once

#include <QString>

#include <vector>

namespace uitest {

// Whether pfsin and pfsout can be run.
bool havePfstools();
// A PFM file as pfsout writes it: "PF", size, scale, rows bottom up; the
// samples come back top row first.
bool readPfmFile(QString const& path, int& width, int& height, std::vector<float>& topDown);
// `hdrPath` through "pfsin | pfsout" into `pfmPath`, then read.
bool readRadianceWithPfstools(QString const& hdrPath, QString const& pfmPath, int& width, int& height,
                              std::vector<float>& topDown);
double luminanceAt(std::vector<float> const& rgb, int width, int x, int y);

} // namespace uitest
