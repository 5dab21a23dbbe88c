// Selective colour: up to twelve hue bands (six fixed ones centred on red,
// yellow, green, cyan, blue and magenta, six the user centres) each shifting
// hue, saturation and lightness of the colours in its hue window, fading out
// beyond the window and for weakly saturated and dark colours. A band can
// show its weight as a mask instead. The bands travel as one text value in
// the layer's options.
#pragma once

#include "pipe/stages/LayerFilter.h"

#include <QColor>
#include <QString>

class CSelectiveColorData
{
public:
    static constexpr int kBands = 12;
    static constexpr int kFixedBands = 6;

    struct Band
    {
        double deg = 0, hue = 0, sat = 0, lum = 0;
        double window = 20, dist = 30, satFalloff = 0.5, valFalloff = 0.15;
        int red = 255, grn = 255, blu = 255;
        bool showMask = false;

        bool operator==(const Band& other) const;
        bool shifts() const { return hue != 0 || sat != 0 || lum != 0; }
    };

    CSelectiveColorData();
    virtual ~CSelectiveColorData();

    // Resets every band, then reads the text form (version 1 only); a
    // custom centre takes the first free custom band, and reading stops
    // when none is free.
    virtual void setData(QString const& text);
    // "Version = 1" and one line per band that differs from its defaults;
    // empty when none does.
    virtual QString data() const;
    virtual void initDefaults();

    // The fixed band of exactly that centre, else the custom band of that
    // centre, else −1.
    int indexForHue(double hue) const;
    // A custom band (6 to 11; other indexes are ignored) takes the colour
    // and, as its centre, the colour's hue.
    void setColor(int index, const QColor& colour);

    Band bands[kBands];
};

class SelectiveColorFilter : public LayerFilter
{
public:
    QString name() override;
    bool needsToRunLayer(ProcessingSettings const& settings, PipeSettings const& pipe, SettingsLayer* layer) override;
    void runLayer(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile,
                  SettingsLayer* layer) override;

    // The padded tile from `source` into `destination` (may be the same).
    static void apply(BImage const* source, BImage* destination, const CSelectiveColorData& data);
};
