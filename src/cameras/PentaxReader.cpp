#include "cameras/PentaxReader.h"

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
    return fileMaker(path) == FileMaker::Pentax;
}
