// The readers of Sony RAW files: SR2 (SonyReader) and ARW (ARWReader),
// decoded through the shared LibRaw base. ARW data takes the exposure
// table's lower highlight curve.
#pragma once

#include "cameras/MakerRawReader.h"

class SonyReader : public MakerRawReader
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
};

class ARWReader : public MakerRawReader
{
public:
    explicit ARWReader(const BString& path);

    static const BString s_extension;
    static const BString s_extension1;
    static const BString s_maker;
    static const BString s_filefilter;
    static const BString s_qualName;
    static bool handlesExtension(const BString& extension);
    static bool handlesFile(const BString& path, const BString& a, const BString& b);
};
