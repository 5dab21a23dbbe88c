// The 65,536-entry tone table of one layer's exposure settings: highlight
// recovery (camera RAW sources), exposure, black point and contrast, built
// once and shared by every tile of the version. The version keeps one per
// layer and replaces it when the layer's options or the camera values change.
#pragma once

#include "tasks/assets/Asset.h"

#include <atomic>
#include <memory>

class CameraReader;
class OptionList;
class SettingsLayer;

class ExposureLutAsset : public Asset
{
public:
    // What the table is built from; non-finite numbers read as 0.
    struct Inputs
    {
        int contrast = 0;
        int highlight = 0; // 0..35
        double exposure = 0.0;
        double blackPoint = 0.0;
        bool cameraRaw = false;
        qint32 hrKnee = 200;
        qint32 hrWhite = 12384;
        qint32 hrStep = 192;
        qint32 hrBaseSteps = 15;

        static Inputs read(OptionList const* options, CameraReader const* reader, bool cameraRaw);
        bool operator==(const Inputs& other) const;
    };

    ExposureLutAsset(SettingsLayer const* layer, CameraReader const* reader, bool cameraRaw,
                     const BaseAssetPtr& version);
    ~ExposureLutAsset() override;

    bool isIdentical(SettingsLayer const* layer, CameraReader const* reader, bool cameraRaw) const;
    TMReturnStatus run() override;
    bool valid() override { return m_valid.load(); }

    // Null until run.
    const quint16* table() const { return m_table.get(); }
    const Inputs& inputs() const { return m_inputs; }

    // Fills `table` (65,536 entries) from the inputs.
    static void build(const Inputs& in, quint16* table);

private:
    Inputs m_inputs;
    std::atomic<bool> m_valid{false};
    std::unique_ptr<quint16[]> m_table;
};
