// The extra tag definitions every TIFF the program writes registers with
// libtiff: the EXIF, DNG, colour filter array and GPS tags with their types.
// libtiff keeps its own definitions of the tags it knows (DNG, CFA, ICC,
// XMP, IPTC, the EXIF and GPS directory links), so for those the table only
// fills in what an older library lacked.
#pragma once

#include <tiffio.h>

constexpr int kXTiffFieldCount = 105;
extern const TIFFFieldInfo xtiffFieldInfo[kXTiffFieldCount];

// TIFFMergeFieldInfo with the whole table; false when libtiff refused it.
bool registerExtraTiffFields(TIFF* handle);
