// Brings a tile into the linear working space: raw tiles from camera RGB
// through the camera profile's matrix, exposure bias and tone curve; JPEG
// and TIFF tiles from the file's own colour space. Two instances sit in the
// main pipe, one per kind of source.
#pragma once

#include "color/CameraToneCurve.h"
#include "color/ColorTypes.h"
#include "core/base/BString.h"
#include "pipe/engine/PipeFilter.h"

#include <QSharedPointer>

class BImage;
class ICCProfile;
class SLabbyParam;

class CameraRgbToWsFilter : public PipeFilter
{
public:
    enum eType { eRaw = 0, eRendered = 1 };

    explicit CameraRgbToWsFilter(eType type) : m_type(type) {}

    QString name() override;
    bool needsToRun(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    quint16 whitePoint(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override;

    // The ICC-transform path on the tile's 16-bit image.
    void runLegacy(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile,
                   QSharedPointer<ICCProfile> profile);

    // The processor path on one image whose visible part is `active`
    // (run hands in the tile's); the pad border is converted too.
    void convert(ProcessingSettings const& settings, PipeSettings const& pipe, BImage* image, QSize active);
    static void convertLegacy(PipeSettings const& pipe, BImage* image, const QSharedPointer<ICCProfile>& profile);

    eType type() const { return m_type; }

    // Camera RGB to the working space through a built-in XYZ-to-camera
    // matrix (the identity for a camera without one).
    void createDcrawMatrix(FMatrixType& out, BString camera, SLabbyParam const* working) const;

protected:
    // The matrix path's inputs for an input parameter set: the matrix to
    // the working space with the exposure bias folded in, and the camera's
    // tone curve (null for none; neither in profiler mode). False without
    // the working profile.
    static bool matrixPlan(PipeSettings const& pipe, SLabbyParam* input, FMatrixType& m,
                           CameraToneCurve::CurveLut*& curve);

private:
    const eType m_type;
};
