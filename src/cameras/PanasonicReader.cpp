#include "cameras/PanasonicReader.h"

#include <QCoreApplication>

const BString PanasonicReader::s_extension(".RAW");
const BString PanasonicReader::s_extension1("NONE");
const BString PanasonicReader::s_maker("Panasonic");
const BString PanasonicReader::s_filefilter(QT_TRANSLATE_NOOP("QObject", "Panasonic RAW files ( *.raw *.RAW )"));
const BString PanasonicReader::s_qualName("PanasonicReader");

const BString RW2Reader::s_extension(".RW2");
const BString RW2Reader::s_extension1(".RWL");
const BString RW2Reader::s_maker("Panasonic");
const BString RW2Reader::s_filefilter(QT_TRANSLATE_NOOP("QObject",
                                                        "Panasonic RW2 files ( *.rw2 *.RW2 *.rwl *.RWL )"));
const BString RW2Reader::s_qualName("RW2Reader");

bool PanasonicReader::handlesExtension(const BString& extension)
{
    return extensionIn(extension, {".RAW"});
}

bool PanasonicReader::handlesFile(const BString& path, const BString&, const BString&)
{
    return fileMaker(path) == FileMaker::Panasonic;
}

bool RW2Reader::handlesExtension(const BString& extension)
{
    return extensionIn(extension, {".RW2", ".RWL"});
}

bool RW2Reader::handlesFile(const BString& path, const BString&, const BString&)
{
    return fileMaker(path) == FileMaker::Panasonic;
}
