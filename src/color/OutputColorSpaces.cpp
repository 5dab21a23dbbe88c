#include "color/OutputColorSpaces.h"

namespace OutputColorSpaces {

const char* const profilesDisplay[] = {"Adobe RGB (1998)", "sRGB",           "Pro Photo RGB", "L-Star RGB",
                                       "Apple RGB",        "CIERGB",         "ColorMatch RGB", "NTSC (1953)",
                                       "PAL/SECAM",        "SMPTE-C",        "WideGamut RGB", "Bruce RGB",
                                       "Ekta Space PS 5",  "RIMM",           ""};

const char* const profiles[] = {"Adobe.icm",     "srgb.icm",       "ProPhotoRGB.icm", "LStar-RGB.icc",
                                "Apple.icm",     "CIE.icm",        "ColorMatch.icm",  "NTSC.icm",
                                "PAL.icm",       "SMPTE-C.icm",    "WideGamut.icm",   "bruce.icm",
                                "Ekta Space PS 5, Vorrel.icc", "rimm.icm", ""};

bool isBuiltinProfile(const QString& path)
{
    for (const char* const* name = profiles;; ++name) {
        if (path == QLatin1String(*name))
            return true;
        if (**name == '\0')
            return false;
    }
}

} // namespace OutputColorSpaces
