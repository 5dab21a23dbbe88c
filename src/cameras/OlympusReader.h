// The Olympus readers: OlympusReader, the base that is created by name
// only, and OrfReader for .ORF files.
#pragma once

#include "cameras/MakerRawReader.h"

class OlympusReader : public MakerRawReader
{
public:
    using MakerRawReader::MakerRawReader;

    static const BString s_extension;
    static const BString s_extension1;
    static const BString s_maker;
    static const BString s_filefilter;
    static const BString s_qualName;
};

class OrfReader : public OlympusReader
{
public:
    using OlympusReader::OlympusReader;

    static const BString s_extension;
    static const BString s_extension1;
    static const BString s_maker;
    static const BString s_filefilter;
    static const BString s_qualName;
    static bool handlesExtension(const BString& extension);
    static bool handlesFile(const BString& path, const BString& a, const BString& b);
};
