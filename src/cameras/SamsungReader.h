// The reader of Samsung SRW files. Their EXIF directories are read through
// the program's own TIFF parser.
#pragma once

#include "cameras/MakerRawReader.h"

class SamsungReader : public MakerRawReader
{
public:
    using MakerRawReader::MakerRawReader;

    static const BString s_extension;
    static const BString s_extension1;
    static const BString s_maker;
    static const BString s_filefilter;
    static const BString s_qualName;
    static bool handlesExtension(const BString& extension);
    static bool handlesFile(const BString& path, const BString& a, const BString& b);

protected:
    bool loadFileExif(ExifList& list) override;
};
