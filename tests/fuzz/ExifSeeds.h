// Seeds of the metadata targets, written by the program's own EXIF and
// IPTC writers from a list holding dates, texts and a GPS position.
#pragma once

#include "exif/ExifList.h"
#include "exif/TiffDirectoryBuilder.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace fuzzseeds {

inline ExifList writtenList(bool withGps)
{
    if (!OptionList::s_table)
        OptionList::buildFactoryDefaults(false);
    ExifList::buildFactoryDefaults();
    OptionList version(true);
    version.setString(FactoryOption::Date, 0, QStringLiteral("2011-05-01T10:20:30.123"), false);
    version.setString(FactoryOption::City, 0, QStringLiteral("Zürich"), false);
    if (withGps) {
        version.setString(FactoryOption::GPSLatitude, 0, QStringLiteral("51,30.25N"), false);
        version.setString(FactoryOption::GPSLongitude, 0, QStringLiteral("5,3,7E"), false);
        version.setString(FactoryOption::GPSAltitude, 0, QStringLiteral("-15/1"), false);
        version.setString(FactoryOption::GPSVersionID, 0, QStringLiteral("2.2.0.0"), false);
        version.setString(FactoryOption::GPSTimeStamp, 0, QStringLiteral("2011-05-01T14:35:12.5Z"), false);
    }
    ExifList list;
    list.copyMetaData(&version);
    return list;
}

inline std::vector<QByteArray> tiffSeeds()
{
    return {writtenList(true).exifTiff(TiffDirectoryBuilder(false), true),
            writtenList(true).exifTiff(TiffDirectoryBuilder(true), true),
            writtenList(false).exifTiff(TiffDirectoryBuilder(false), false)};
}

} // namespace fuzzseeds
