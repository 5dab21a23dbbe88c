// Stands in for the camera reader registry in core tests: raw extensions
// CR2, NEF and DNG are "registered" while an instance lives.
#pragma once

#include "core/files/CameraExtensionHook.h"

#include <QString>

class FakeCameraExtensions
{
public:
    FakeCameraExtensions() { CameraExtensionHook::install(&test); }
    ~FakeCameraExtensions() { CameraExtensionHook::install(nullptr); }
    FakeCameraExtensions(const FakeCameraExtensions&) = delete;
    FakeCameraExtensions& operator=(const FakeCameraExtensions&) = delete;

private:
    // Like the registry: the text after the last ".", compared in upper case.
    static bool test(const QString& fileName)
    {
        const int dot = fileName.lastIndexOf(QLatin1Char('.'));
        if (dot < 0)
            return false;
        const QString extension = fileName.mid(dot + 1).toUpper();
        return extension == QLatin1String("CR2") || extension == QLatin1String("NEF")
            || extension == QLatin1String("DNG");
    }
};
