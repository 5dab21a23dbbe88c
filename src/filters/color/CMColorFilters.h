// The older layout of the colour stage, kept as part of the filter
// interface though no pipe installs it: raw data scaled from 14 to 16 bits,
// and 16-bit Lab converted to the chosen working space (with
// CMRgbToLabFilter between them).
#pragma once

#include "pipe/engine/PipeFilter.h"

class BImage;

class CM14To16BitFilter : public PipeFilter
{
public:
    QString name() override;
    // Raw sources only.
    bool needsToRun(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    // The vector form when the camera readers' SIMD level is above 1.
    void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override;

    // Every sample of the three planes over the padded image: 4 × v below
    // 16384, else 65535.
    virtual void run14to16Bit(BImage* image);
    // The same, eight samples a step; images that are not planar go to the
    // scalar form.
    virtual void run14to16BitSIMD(BImage* image);
};

class CMLabToRgbFilter : public PipeFilter
{
public:
    QString name() override;
    // "colormode" of the base layer is not 0; false without the layer or its
    // option list.
    bool needsToRun(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isSlow(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isPixelSource(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    QSize size(ProcessingSettings const& settings, PipeSettings const& pipe, QSize in) override;
    void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override;

    // Lab16 to the working space of the option "workingspace", in place;
    // raw tiles of an ERIMM input profile have their blacks desaturated
    // first. BError 1008 without a transform.
    static void convert(ProcessingSettings const& settings, PipeSettings const& pipe, BImage* image);
};
