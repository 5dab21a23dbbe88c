// Camera profiles from a photograph of a colour-checker chart. The version's
// image at the pipe step "Equalizer" (ahead of every colour conversion in
// profiler mode) is written as a 16-bit "profile image" into "Profile
// Images" of the user folder; ArgyllCMS's `scanin` reads the chart's patches
// from it into a measurement file there, and `colprof` builds a matrix
// profile from that into "Generated Profiles", where the camera profiling
// panel lists it.
//
// The tools are separate programs started with argument lists (never a
// shell), each with a time limit: a tool that hangs is ended and the profile
// counts as failed. Names of the files come from the camera's name, reduced
// to a safe character set so that EXIF text cannot reach outside the two
// folders.
#pragma once

#include "tasks/assets/AssetPtr.h"

#include <QMap>
#include <QString>
#include <QStringList>

class BImage;
class CameraReader;
class QProcess;
class VersionAsset;

class CameraProfiler
{
public:
    virtual ~CameraProfiler();

    // The path of the new ICC profile; empty when none was made.
    virtual QString createProfile(const AssetPtr<VersionAsset>& version) = 0;

    // Writes the profile image into `folder` (the profile-image folder when
    // empty or missing) and returns its path; empty on failure.
    // The profile image needs no tools: these three keep no state.
    static QString saveProfileImage(const AssetPtr<VersionAsset>& version, QString folder);
    // The image at the "Equalizer" step at full size, each sample times 4
    // and saturated; owned by the caller. Null for a null version, a pipe
    // without that step or a render that fails.
    static BImage* createProfileImage(const AssetPtr<VersionAsset>& version);
    // The camera's safe name and the timestamp ".yyyy-MM-dd.hh.mm.ss";
    // empty without a reader.
    static QString profileNameWithTimestamp(CameraReader* reader);

    // A camera name reduced to what a file name may hold here: lower case,
    // every character outside [a-z0-9 ._-] made "_", a leading "-" made "_"
    // (it would read as an option to the tools); empty or only dots
    // becomes "camera".
    static QString safeCameraName(const QString& name);
    // "Profile Images" in the user folder (absolute).
    static QString profileImageFolder();
};

class ArgyllCameraProfiler : public CameraProfiler
{
public:
    enum eChartType {
        eColorChecker = 0,
        eColorCheckerSG = 1,
        eMiniColorChecker = 2,
        eRotatedColorCheckerSG = 3,
        eRotatedMiniColorChecker = 4,
    };

    struct ChartData
    {
        int type; // an eChartType; -1 ends the table
        const char* name;
        const char* templateFile;  // chart recognition template, in the reference folder
        const char* referenceFile; // the patches' reference values, in the reference folder
    };
    static const ChartData s_chartData[];

    // Checks, in this order, the program folder, "scanin" and "colprof" in
    // it (present and executable) and the reference folder; throws BError
    // 1041 naming the first that fails.
    ArgyllCameraProfiler(QString binFolder, QString refFolder);

    QString createProfile(const AssetPtr<VersionAsset>& version) override;

    // Set by the caller before each createProfile.
    eChartType chartType = eColorCheckerSG;
    // How long each tool may run; a run past its limit is ended and fails.
    int scaninLimitMs = 300000;
    int colprofLimitMs = 30000;

    // The texts colprof gets with "-A", "-M" and "-D" (a leading "-" gets a
    // blank in front, so that the tool does not take it for an option).
    struct CameraTexts
    {
        QString maker;
        QString model;
        QString description;
    };
    // `exposure` is the raw exposure when it is on and not 0, else NaN.
    static CameraTexts cameraTexts(const QString& make, const QString& model, const QString& versionName,
                                   double exposure, const QString& chartName);

private:
    // Runs one tool to its end; throws BError 1041 on a failed start, a
    // time-out, a crash or an exit code other than 0.
    void runTool(QProcess& process, const QString& tool, const QStringList& arguments, int limitMs);

    QString m_binFolder;
    QString m_refFolder;
    QMap<int, ChartData> m_charts;
};
