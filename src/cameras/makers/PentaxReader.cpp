#include "cameras/makers/PentaxReader.h"

#include <QCoreApplication>

DEFINE_CAMERA_READER_RECORD(PentaxReader, "NONE", "NONE", "PENTAX", "", "PentaxBase");

DEFINE_CAMERA_READER_RECORD(PefReader, ".PEF", "NONE", "PENTAX",
                            QT_TRANSLATE_NOOP("QObject", "Pentax PEF files ( *.pef *.PEF )"),
                            "PefReader");

bool PefReader::handlesExtension(const BString& extension)
{
    return extensionIn(extension, {".PEF", ".DNG"});
}

bool PefReader::handlesFile(const BString& path, const BString&, const BString&)
{
    const FileHead file = fileHead(path);
    // Pentax cameras made by Ricoh write Ricoh's name as the make.
    const QString make = file.make.toUpper();
    return make.startsWith(QLatin1String("PENTAX"))
        || (make.startsWith(QLatin1String("RICOH")) && file.model.toUpper().startsWith(QLatin1String("PENTAX")));
}
