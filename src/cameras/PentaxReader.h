// The Pentax readers: PentaxReader, the base that is created by name only,
// and PefReader for .PEF files and the .DNG files of Pentax cameras (other
// DNG files go to the generic DNG reader).
#pragma once

#include "cameras/MakerRawReader.h"

class PentaxReader : public MakerRawReader
{
public:
    using MakerRawReader::MakerRawReader;

    static const BString s_extension;
    static const BString s_extension1;
    static const BString s_maker;
    static const BString s_filefilter;
    static const BString s_qualName;
};

class PefReader : public PentaxReader
{
public:
    using PentaxReader::PentaxReader;

    static const BString s_extension;
    static const BString s_extension1;
    static const BString s_maker;
    static const BString s_filefilter;
    static const BString s_qualName;
    static bool handlesExtension(const BString& extension);
    static bool handlesFile(const BString& path, const BString& a, const BString& b);
};
