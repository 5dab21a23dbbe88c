// How the input profile of a render is found: a custom profile from the
// develop settings, the camera's profile for raw files, or the profile the
// image file carries (embedded, named, or the reader's default).
//
// The class is also the filter of an older layout of the colour stage, in
// which camera or file RGB became 16-bit Lab through ICC profiles; no pipe
// installs it.
#pragma once

#include "core/base/BString.h"
#include "pipe/engine/PipeFilter.h"

#include <QSharedPointer>
#include <lcms2.h>

#include <vector>

class BImage;
class ICCProfile;
class OptionList;
class PipeSettings;
class ProcessingSettings;

class CMRgbToLabFilter : public PipeFilter
{
public:
    CMRgbToLabFilter();

    QString name() override;
    // "colormode" of the base layer is not 0; false without the layer or its
    // option list.
    bool needsToRun(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override;

    // JPEG and TIFF tiles through the file's profile to Lab16.
    virtual void doRgbToLab(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile);
    // Raw tiles through the input profile (matrix profiles by matrix).
    virtual void doRawRgbToLab(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile);
    // Raw tiles through the input profile and a look profile.
    virtual void doRawRgbToLabGhetto(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile);
    // Raw tiles through a built-in camera matrix.
    virtual void dcrawRgbToLab(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile);
    void doMatrixRgbToLab(const QSharedPointer<ICCProfile>& profile, StackTile& tile);
    // Camera RGB (0..65535) through `matrix` to XYZ, relative to `white`, to
    // Lab16, over the active area and its pad.
    void matrixRgbToLab(const cmsCIEXYZ& white, const double matrix[3][3], BImage* image, QSize active);

    // Null when none was found. Throws BError 1001/1002 without a base layer
    // or its option list.
    static QSharedPointer<ICCProfile> getInputProfile(ProcessingSettings const& settings, PipeSettings const& pipe);
    static QSharedPointer<ICCProfile> getEmbeddedProfile(PipeSettings const& pipe);
    // The profile of untagged samples that the default preference `name`
    // gives for `file`: sRGB when that names nothing loadable, with one log
    // line per file; null only when sRGB itself does not load.
    static QSharedPointer<ICCProfile> defaultProfileFor(const QString& name, const QString& file);
    // The look profile file of an index; out is false only for index 9.
    static BString lookProfile(int index, bool& out);

    // The base layer's option list; BError 1001 "Main layer is NULL" or 1002
    // "Option list is NULL" when missing.
    static OptionList* baseOptions(ProcessingSettings const& settings);
    // The path of a custom input profile as the settings name it, or empty
    // when it may not be used: a relative path must stay inside the user
    // profiles folder, an absolute one must be an existing RGB profile.
    static QString customProfilePath(const QString& path, const QString& userProfilesFolder);

private:
    // f(i / 65535) of CIE Lab for every 16-bit value.
    std::vector<float> m_labF;
};

// The camera-to-RGB matrix of a camera given as XYZ to camera coefficients:
// rows of cam_xyz × sRGB's matrix normalised to sum 1, inverted; the fourth
// column of rgb_cam is not written.
void cam_xyz_coeff(const double cam_xyz[3][3], double rgb_cam[3][4]);
// out = in · (inᵀ · in)⁻¹ for n rows of three.
void pseudoinverse(const double (*in)[3], double (*out)[3], int n);
