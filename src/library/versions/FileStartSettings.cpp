#include "library/versions/FileStartSettings.h"

#include "cameras/base/CameraReader.h"
#include "core/state/Globals.h"
#include "exif/ExifList.h"
#include "lens/LensDB.h"
#include "library/versions/CameraReaderAsset.h"
#include "library/versions/DefaultSettingsFiles.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"

#include <QDebug>

int autorotateForOrientation(int orientation)
{
    switch (orientation) {
    case 3:
        return 2;
    case 6:
        return 3;
    case 8:
        return 1;
    default:
        return 0;
    }
}

Settings defaultStartSettings(const AssetPtr<CameraReaderAsset>& reader)
{
    BString file;
    if (reader && reader->valid() && reader->reader) {
        const bool raw = reader->reader->isRAW();
        file = defaultsName(reader, raw);
        if (raw && !defaultsExists(file))
            file = defaultsName(reader, false);
    }
    if (!file.isEmpty() && defaultsExists(file)) {
        Settings loaded(false);
        if (loadDefaults(&loaded, file) == 0 && loaded.layerByID(Settings::kBaseLayerId))
            return loaded;
        qDebug().noquote() << "defaultStartSettings: cannot use" << file.toQString() << "- program defaults";
    }
    return Settings(true);
}

void applyFileStartValues(OptionList* options, CameraReader* reader, ExifList* exif, bool lensOverwrite)
{
    bool held = false;
    const int orientation = exif ? exif->getInt(QStringLiteral("TIFFTAG_ORIENTATION"), 0, held) : 0;
    options->setInt(QStringLiteral("autorotate"), 0, held ? autorotateForOrientation(orientation) : 0);
    const qint32 kelvin = reader ? reader->asShotKelvin : 5000;
    const qint32 tint = reader ? reader->asShotTint : 0;
    for (const char* name : {"kelvin", "okelvin", "ckelvin", "lkelvin"})
        options->setVariant(QLatin1String(name), 0, kelvin);
    for (const char* name : {"tint", "otint", "ctint", "ltint"})
        options->setVariant(QLatin1String(name), 0, tint);
    if (!exif)
        return;
    options->copyMetaData(exif);
    if (globals && globals->lensDB)
        globals->lensDB->getSettingsFromEXIF(exif, options, lensOverwrite);
}
