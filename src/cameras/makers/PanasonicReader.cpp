#include "cameras/makers/PanasonicReader.h"

#include <QCoreApplication>

DEFINE_CAMERA_READER_RECORD(PanasonicReader, ".RAW", "NONE", "Panasonic",
                            QT_TRANSLATE_NOOP("QObject", "Panasonic RAW files ( *.raw *.RAW )"),
                            "PanasonicReader");

DEFINE_CAMERA_READER_RECORD(RW2Reader, ".RW2", ".RWL", "Panasonic",
                            QT_TRANSLATE_NOOP("QObject", "Panasonic RW2 files ( *.rw2 *.RW2 *.rwl *.RWL )"),
                            "RW2Reader");

namespace {

// A TIFF structure that names Panasonic or Leica.
bool isPanasonicFile(const MakerRawReader::FileHead& file)
{
    const QString make = file.make.toUpper();
    return make.startsWith(QLatin1String("PANASONIC")) || make.startsWith(QLatin1String("LEICA"));
}

} // namespace

bool PanasonicReader::handlesExtension(const BString& extension)
{
    return extensionIn(extension, {".RAW"});
}

bool PanasonicReader::handlesFile(const BString& path, const BString&, const BString&)
{
    return isPanasonicFile(fileHead(path));
}

bool RW2Reader::handlesExtension(const BString& extension)
{
    return extensionIn(extension, {".RW2", ".RWL"});
}

bool RW2Reader::handlesFile(const BString& path, const BString&, const BString&)
{
    return isPanasonicFile(fileHead(path));
}
