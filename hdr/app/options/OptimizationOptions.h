// Tone-mapping settings. Implicitly shared; without a record every getter
// answers 0 (false, mode 0); setters first create a record with the defaults
// (every value 0, block size 8). Setters return the options for chaining.
#pragma once

#include "engine/commands/OptimizatedCommand.h"

#include <QSharedData>
#include <QSharedDataPointer>

enum OptimizationMode { CreativeDetail = 0, NaturalDetail = 1 };

struct OptimizationOptionsData : public QSharedData
{
    int m_mode = 0;
    HDREngine::SVOKHDROptParams m_params;
};

class OptimizationOptions
{
public:
    using OptimizationMode = ::OptimizationMode;

    OptimizationOptions();
    OptimizationOptions(OptimizationOptions const& other);
    OptimizationOptions& operator=(OptimizationOptions const& other);
    ~OptimizationOptions();

    // 0 or 1; anything else: InvalidArgumentException "unknow optimization option mode".
    OptimizationOptions& setMode(OptimizationMode mode);
    int mode() const;
    OptimizationOptions& setBlockSize(int blocks);  // 0 stores 8
    OptimizationOptions& setStrength(int value);
    OptimizationOptions& setCoarseContrast(int value);
    OptimizationOptions& setCoarseHighlight(int value);
    OptimizationOptions& setCoarseMidtone(int value);
    OptimizationOptions& setCoarseShadow(int value);
    OptimizationOptions& setDetailHighlight(int value);
    OptimizationOptions& setDetailMidtone(int value);
    OptimizationOptions& setDetailShadow(int value);
    OptimizationOptions& setGrayScaledEnable(bool enable);

    int strength() const;
    int coarseContrast() const;
    int coarseHighlight() const;
    int coarseMidtone() const;
    int coarseShadow() const;
    int detailHighlight() const;
    int detailMidtone() const;
    int detailShadow() const;
    int blockSize() const;
    bool isGrayScaled() const;

    OptimizationOptionsData const* data() const { return m_data.constData(); }

private:
    HDREngine::SVOKHDROptParams& params();
    int get(int HDREngine::SVOKHDROptParams::*field) const { return m_data ? m_data->m_params.*field : 0; }

    QSharedDataPointer<OptimizationOptionsData> m_data;
};
