#include "app/options/OptimizationOptions.h"

#include "app/base/HDRException.h"

using HDREngine::SVOKHDROptParams;

OptimizationOptions::OptimizationOptions() = default;
OptimizationOptions::OptimizationOptions(OptimizationOptions const& other) = default;
OptimizationOptions& OptimizationOptions::operator=(OptimizationOptions const& other) = default;
OptimizationOptions::~OptimizationOptions() = default;

SVOKHDROptParams& OptimizationOptions::params()
{
    if (!m_data)
        m_data = new OptimizationOptionsData();
    return m_data->m_params;  // detaches a shared record
}

OptimizationOptions& OptimizationOptions::setMode(OptimizationMode mode)
{
    if (mode != CreativeDetail && mode != NaturalDetail)
        throw InvalidArgumentException(QStringLiteral("unknow optimization option mode"));
    params();
    m_data->m_mode = int(mode);
    return *this;
}

int OptimizationOptions::mode() const
{
    return m_data && m_data->m_mode != 0 ? 1 : 0;
}

OptimizationOptions& OptimizationOptions::setBlockSize(int blocks)
{
    params().blockSize = blocks == 0 ? 8 : blocks;
    return *this;
}

OptimizationOptions& OptimizationOptions::setStrength(int value)
{
    params().strength = value;
    return *this;
}

OptimizationOptions& OptimizationOptions::setCoarseContrast(int value)
{
    params().coarseContrast = value;
    return *this;
}

OptimizationOptions& OptimizationOptions::setCoarseHighlight(int value)
{
    params().coarseHighlight = value;
    return *this;
}

OptimizationOptions& OptimizationOptions::setCoarseMidtone(int value)
{
    params().coarseMidtone = value;
    return *this;
}

OptimizationOptions& OptimizationOptions::setCoarseShadow(int value)
{
    params().coarseShadow = value;
    return *this;
}

OptimizationOptions& OptimizationOptions::setDetailHighlight(int value)
{
    params().detailHighlight = value;
    return *this;
}

OptimizationOptions& OptimizationOptions::setDetailMidtone(int value)
{
    params().detailMidtone = value;
    return *this;
}

OptimizationOptions& OptimizationOptions::setDetailShadow(int value)
{
    params().detailShadow = value;
    return *this;
}

OptimizationOptions& OptimizationOptions::setGrayScaledEnable(bool enable)
{
    params().grayScaled = enable;
    return *this;
}

int OptimizationOptions::strength() const { return get(&SVOKHDROptParams::strength); }
int OptimizationOptions::coarseContrast() const { return get(&SVOKHDROptParams::coarseContrast); }
int OptimizationOptions::coarseHighlight() const { return get(&SVOKHDROptParams::coarseHighlight); }
int OptimizationOptions::coarseMidtone() const { return get(&SVOKHDROptParams::coarseMidtone); }
int OptimizationOptions::coarseShadow() const { return get(&SVOKHDROptParams::coarseShadow); }
int OptimizationOptions::detailHighlight() const { return get(&SVOKHDROptParams::detailHighlight); }
int OptimizationOptions::detailMidtone() const { return get(&SVOKHDROptParams::detailMidtone); }
int OptimizationOptions::detailShadow() const { return get(&SVOKHDROptParams::detailShadow); }
int OptimizationOptions::blockSize() const { return get(&SVOKHDROptParams::blockSize); }
bool OptimizationOptions::isGrayScaled() const { return m_data && m_data->m_params.grayScaled; }
