// How the input profile of a render is found: a custom profile from the
// develop settings, the camera's profile for raw files, or the profile the
// image file carries (embedded, named, or the reader's default).
#pragma once

#include "core/base/BString.h"

#include <QSharedPointer>

class ICCProfile;
class OptionList;
class PipeSettings;
class ProcessingSettings;

class CMRgbToLabFilter
{
public:
    // Null when none was found. Throws BError 1001/1002 without a base layer
    // or its option list.
    static QSharedPointer<ICCProfile> getInputProfile(ProcessingSettings const& settings, PipeSettings const& pipe);
    static QSharedPointer<ICCProfile> getEmbeddedProfile(PipeSettings const& pipe);
    // The look profile file of an index; out is false only for index 9.
    static BString lookProfile(int index, bool& out);

    // The base layer's option list; BError 1001 "Main layer is NULL" or 1002
    // "Option list is NULL" when missing.
    static OptionList* baseOptions(ProcessingSettings const& settings);
    // The path of a custom input profile as the settings name it, or empty
    // when it may not be used: a relative path must stay inside the user
    // profiles folder, an absolute one must be an existing RGB profile.
    static QString customProfilePath(const QString& path, const QString& userProfilesFolder);
};
