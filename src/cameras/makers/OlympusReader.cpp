#include "cameras/makers/OlympusReader.h"

#include <QCoreApplication>

DEFINE_CAMERA_READER_RECORD(OlympusReader, "NONE", "NONE", "OLYMPUS", "", "OlympusReader");

DEFINE_CAMERA_READER_RECORD(OrfReader, ".ORF", "NONE", "OLYMPUS",
                            QT_TRANSLATE_NOOP("QObject", "Olympus ORF files ( *.orf *.ORF )"),
                            "OrfReader");

bool OrfReader::handlesExtension(const BString& extension)
{
    return extensionIn(extension, {".ORF"});
}

bool OrfReader::handlesFile(const BString& path, const BString&, const BString&)
{
    const FileHead file = fileHead(path);
    const QString make = file.make.toUpper();
    return make.startsWith(QLatin1String("OLYMPUS")) || make.startsWith(QLatin1String("OM DIGITAL"));
}
