// The DNG export of a master's raw data: a task on the io resource that
// waits for the master's camera reader and decoded sensor samples and puts
// them into a DNG with the baseline tags and the DNG fields the reader
// supplies (writeDngFile). The master and its children are library assets
// above this folder; the library hands over how to reach them
// (setMasterAccess). Its two other static operations are the
// program's one conversion between a white balance given as correlated
// colour temperature with tint (what the user sees and the develop settings
// store) and the CIE 1931 xy chromaticity of that light, used by the reader
// white balance, the white-balance filter and the temperature-from-
// multipliers conversions.
//
// The conversion runs through Robertson's isotemperature lines in the CIE
// 1960 (u, v) diagram. A tint of n moves the point by n / -3000 along the
// unit direction of the isotemperature line. The two directions are not exact
// inverses of each other (6500 K comes back as about 6500.009 K).
#pragma once

#include "core/base/BString.h"
#include "image/TBufferedPointer.h"
#include "tasks/store/IoAsset.h"

#include <QString>

#include <atomic>

class CameraReader;

class DNGWriter : public IoAsset
{
public:
    // How the task reaches what hangs from a master, given as plain
    // assets: its camera-reader asset and the reader in it once valid, its
    // decoded sensor-data asset and the samples in it once valid.
    struct MasterAccess {
        BaseAssetPtr (*readerAsset)(Asset* master) = nullptr;
        CameraReader* (*reader)(Asset* readerAsset) = nullptr;
        BaseAssetPtr (*rawData)(Asset* master) = nullptr;
        const TBufferedPointer<unsigned short>* (*samples)(Asset* rawData) = nullptr;
    };
    // Installed once by the library at start-up.
    static void setMasterAccess(const MasterAccess& access);

    // Keeps a handle of the master and the path of the file to write (an
    // existing file is replaced).
    DNGWriter(const BaseAssetPtr& master, BString path);
    ~DNGWriter() override;
    // Completes with 0 when the file was written, else 1 (logged); blocks
    // while the reader or the decoded samples are not there yet, and starts
    // again from the beginning when they are.
    TMReturnStatus run() override;
    // The file has been written (so that a caller waiting for the task sees
    // success as the data being there).
    bool valid() override { return m_written; }

    BString outputPath;
    BaseAssetPtr imageMaster;

    // One uncompressed strip of rawWidth x rawHeight 16-bit samples in the
    // byte order of the reader's file ("MM" when swapBytes, else "II"), with
    // the reader's DNG version, camera model, colour matrices, illuminants,
    // white level, neutral, orientation and colour-filter pattern. A reader
    // that leaves the pattern or white level unset gets the pattern of its
    // colour-filter phase (2 x 2, or its 6 x 6 X-Trans layout) and 16383.
    // The file is written under a temporary name in the destination folder
    // and renamed over `path` only when every write succeeded: false
    // (logged) otherwise, with no file left and an old file untouched.
    // Decoders leave the white-balance gains in the samples; the file holds
    // them divided out again (rounded, per filter colour) with AsShotNeutral
    // = 1 / gain relative to green, so no sample passes the WhiteLevel.
    static bool writeDngFile(CameraReader& reader, const TBufferedPointer<unsigned short>& samples,
                             const QString& path);
    // The sample the file holds for a decoded sample of filter colour
    // `colour` (0 red, 1 green, 2 blue).
    static quint16 exportedSample(const CameraReader& reader, int colour, quint16 decoded);

    // Temperature in kelvin (positive) and tint to chromaticity x, y.
    // Temperatures above 100,000 K interpolate the two hottest lines, below
    // about 1666.67 K the two coolest lines are extrapolated.
    static void get_xy_coord(double temperature, double tint, double& x, double& y);

    // Chromaticity x, y to temperature in kelvin and tint. The temperature
    // always lies between 10^6 / 600 (about 1666.67 K) and 100,000 K.
    static void getTemp(double x, double y, double& temperature, double& tint);

private:
    TMReturnStatus fail();
    TMReturnStatus waitFor(Asset* asset, TMWaitList* list);
    BaseAssetPtr m_waitingFor;
    quint64 m_waitingWakes = 0;
    std::atomic<bool> m_written{false};
};
