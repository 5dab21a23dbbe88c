// A row-streaming demosaic for Bayer mosaics: green is estimated along both
// axes, each red or blue photosite is classified by how smooth its colour
// differences are in each direction and interpolated along the smoother one,
// then all three planes are refined with colour-difference and colour-ratio
// corrections. Each stage keeps only the rows it still needs in a ring
// buffer and runs a fixed number of rows behind the stage it reads from, so
// one row step runs every stage once.
//
// No pipe installs it; the camera readers' whole-image entry answers false.
#pragma once

#include "filters/raw/IDemosaic.h"
#include "filters/raw/RawExtraction.h"

#include <climits>
#include <mutex>
#include <vector>

class StackTile;

class CDirectionalDemosaic : public IDemosaic
{
public:
    CDirectionalDemosaic();
    ~CDirectionalDemosaic() override;

    bool runDemosaic(AssetPtr<UnCompressedRawDataAsset> const& data, CameraReader* reader, BImageTileAsset* tiles,
                     SettingsLayer* layer, BImage* red, BImage* green, BImage* blue) override;
    // Demosaics the tile's padded window of the sensor into the tile's
    // current three-channel image; false without a tile, an output image or
    // sensor data.
    virtual bool runDemosaic(AssetPtr<UnCompressedRawDataAsset> const& data, CameraReader* reader,
                             StackTile* tile);

    // The same over plain values: the window (x0, y0, width x height) of the
    // frame, whose photosite (x, y) is green when x + y + grx + gry is even
    // and red in rows of the parity of gry; positions outside the active area
    // read the mirrored photosite. Writes three planes.
    bool run(const RawFrame& frame, quint64 rowLength, const RawSampleReader& read, int grx, int gry, int x0,
             int y0, int width, int height, RawPlanes& out);

    // Statistics of the green classifier difference of the last run.
    int classifierMin() const { return m_statMin; }
    int classifierMax() const { return m_statMax; }
    double classifierMean() const { return m_statMean; }

    // A plane of which only the last rows are kept; rows are addressed by
    // their window row, columns from -margin.
    template <typename T>
    struct Ring
    {
        void size(int width, int margin, int rows);
        T* row(int r);
        int margin = 0;
        int rowLength = 0;
        int rows = 0;
        std::vector<T> storage;
        T* base = nullptr; // 16-byte aligned
    };

private:
    void prime();
    void processNugget();
    void step(int n);
    int colour(int x, int y) const; // 0 red, 1 green, 2 blue (window coordinates)

    void doOrig(int r);
    void doGHorz(int r);
    void doGVert(int r);
    void doChromaDiff(int r);
    void doChromaGrad(int r);
    void doClassifiers(int r);
    void doGreenInter(int r);
    void doRedBlueDiff(int r);
    void doRedBlueInter(int r);
    void doRefineGreen(int r);
    void doRefineRedBlueInGreen(int r);
    void doRefineRedInBlue_BlueInRed(int r);
    void doFinal(int r);

    std::mutex m_lock;
    // Sized for: nugget rows, classifier half-window and centre weight.
    const int m_nuggetHeight = 4;
    const int m_halfWindow = 2;
    const int m_centreWeight = 3;

    Ring<quint16> m_orig;
    Ring<quint16> m_gHorz, m_gVert;
    Ring<qint32> m_diffHorz, m_diffVert;
    Ring<quint16> m_gradHorz, m_gradVert;
    Ring<quint32> m_classHorz, m_classVert;
    Ring<quint16> m_green;
    Ring<quint16> m_red, m_blue;
    Ring<quint16> m_refinedGreen;
    Ring<quint16> m_refinedRed, m_refinedBlue;

    int m_statMin = INT_MAX;
    int m_statMax = INT_MIN;
    qint64 m_statCount = 0;
    double m_statTotal = 0.0;
    double m_statMean = 0.0;

    // The run's input and output.
    RawFrame m_frame;
    quint64 m_rowLength = 0;
    RawSampleReader m_read;
    int m_grx = 0;
    int m_gry = 0;
    RawPlanes* m_out = nullptr;
    int m_counter = 0;
    std::vector<quint16> m_sensorRow;
};
