// The "Sharpen" stage: capture sharpening as an unsharp mask on luminance,
// with a fixed 5×5 blur, an amount in percent, a sensitivity below which
// small differences are damped or dropped, and a correction for reduced
// pyramid levels. The same change goes to all three channels of a pixel.
// Region layers read the main-layer copy and write the scratch image.
//
// Both paths follow one integer formula, so a pixel never depends on the
// path, the tile size or where its tile starts; the vector path only does
// the luminance and the vertical blur eight samples at a time.
#pragma once

#include "pipe/stages/LayerFilter.h"

class OptionList;

class SharpenFilter : public LayerFilter
{
public:
    QString name() override;
    bool needsMainLayerCopy() override;
    bool needsToRunLayer(ProcessingSettings const& settings, PipeSettings const& pipe, SettingsLayer* layer) override;
    void runLayer(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile,
                  SettingsLayer* layer) override;

    void rgbSharpen(StackTile& tile, int mip, int amount, int sensitivity, bool baseLayer);
    void rgbSharpenSIMD(StackTile& tile, int mip, int amount, int sensitivity, bool baseLayer);
    // (2·R + 5·G + B + 4) >> 3 for `count` samples.
    static void rgbToLuma(unsigned short const* red, unsigned short const* green, unsigned short const* blue,
                          unsigned short* luma, int count);
    static void rgbToLumaSIMD(unsigned short const* red, unsigned short const* green, unsigned short const* blue,
                              unsigned short* luma, int count);

    // The sharpening of the padded `source` into `destination` (may be the
    // same image).
    static void sharpenImage(BImage const* source, BImage* destination, int mip, int amount, int sensitivity,
                             bool vector);

    // The change of one pixel from its luminance and its blur sum (the
    // 5×5 weighted sum, weights totalling 100).
    static int change(int luma, int blurSum, float factor, int sensitivity, int mip);

    // sharpenon, newsharpen (0 when not found) and sharpensense of a layer.
    static bool readOptions(OptionList const* options, int& amount, int& sensitivity);
};
