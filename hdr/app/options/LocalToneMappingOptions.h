// The local tone mapping settings of the fine-tune step: the strength (0
// leaves the picture unchanged) and the number of blocks along each side.
// A plain value copied into tasks, undo records and signals; nothing is
// clamped here (the engine keeps the block count within the picture).
#pragma once

#include <QMetaType>

class LocalToneMappingOptions
{
public:
    LocalToneMappingOptions() = default;
    LocalToneMappingOptions(double strength, int blockSize) : m_strength(strength), m_blockSize(blockSize) {}

    double strength() const { return m_strength; }
    void setStrength(double const& strength) { m_strength = strength; }
    int blockSize() const { return m_blockSize; }
    void setBlockSize(int const& blockSize) { m_blockSize = blockSize; }

private:
    double m_strength = 0.0;
    int m_blockSize = 1;
};

Q_DECLARE_METATYPE(LocalToneMappingOptions)
