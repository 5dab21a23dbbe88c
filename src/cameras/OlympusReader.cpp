#include "cameras/OlympusReader.h"

#include <QCoreApplication>

const BString OlympusReader::s_extension("NONE");
const BString OlympusReader::s_extension1("NONE");
const BString OlympusReader::s_maker("OLYMPUS");
const BString OlympusReader::s_filefilter("");
const BString OlympusReader::s_qualName("OlympusReader");

const BString OrfReader::s_extension(".ORF");
const BString OrfReader::s_extension1("NONE");
const BString OrfReader::s_maker("OLYMPUS");
const BString OrfReader::s_filefilter(QT_TRANSLATE_NOOP("QObject", "Olympus ORF files ( *.orf *.ORF )"));
const BString OrfReader::s_qualName("OrfReader");

bool OrfReader::handlesExtension(const BString& extension)
{
    return extensionIn(extension, {".ORF"});
}

bool OrfReader::handlesFile(const BString& path, const BString&, const BString&)
{
    return fileMaker(path) == FileMaker::Olympus;
}
