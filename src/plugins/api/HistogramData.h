// Plug-in data of the built-in plug-in: the 256-bin histograms of a pipe
// step's output, with counts and extremes. Levels are 16-bit.
//
// This is a binary interface shared with plug-in libraries: the order of the
// virtual operations and their signatures must not change.
#pragma once

#include "plugins/api/PluginData_0.h"

#include <QVector>

class HistogramData : public PluginData_0
{
public:
    ~HistogramData() override {}

    virtual QVector<unsigned int> const& redBins() const = 0;
    virtual QVector<unsigned int> const& greenBins() const = 0;
    virtual QVector<unsigned int> const& blueBins() const = 0;
    virtual QVector<unsigned int> const& lumaBins() const = 0;
    virtual unsigned int totalSamples() const = 0;
    // The largest bin counts.
    virtual unsigned int maxRed() const = 0;
    virtual unsigned int maxGreen() const = 0;
    virtual unsigned int maxBlue() const = 0;
    virtual unsigned int maxLuma() const = 0;
    // The lowest and highest levels.
    virtual unsigned short minRedValue() const = 0;
    virtual unsigned short minGreenValue() const = 0;
    virtual unsigned short minBlueValue() const = 0;
    virtual unsigned short minLumaValue() const = 0;
    virtual unsigned short maxRedValue() const = 0;
    virtual unsigned short maxGreenValue() const = 0;
    virtual unsigned short maxBlueValue() const = 0;
    virtual unsigned short maxLumaValue() const = 0;
};
