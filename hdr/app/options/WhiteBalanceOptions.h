// White balance settings: the light as a colour temperature with a tint, or
// an RGB white point (8-bit values: the colour that is to become neutral).
// Implicitly shared; without a record every getter answers the defaults.
#pragma once

#include <QMetaType>
#include <QSharedData>
#include <QSharedDataPointer>

struct WhiteBalanceOptionsData : public QSharedData
{
    unsigned short red = 255, green = 255, blue = 255;
    int temperature = 6500;  // kelvin; 0: the RGB white point is used
    int whiteCorrection[3] = {0, 0, 0};
    int luminanceLevel = 250;  // adapting luminance 340 - level cd/m2
    int sensitivity = 100;     // degree of adaptation, percent
    int tint = 0;
};

class WhiteBalanceOptions
{
public:
    WhiteBalanceOptions();
    WhiteBalanceOptions(WhiteBalanceOptions const& other);
    WhiteBalanceOptions& operator=(WhiteBalanceOptions const& other);
    ~WhiteBalanceOptions();

    int temperature() const;
    int tint() const;
    int sensitivity() const;
    // Without a record nothing is written.
    void getRGBWhitePoint(int& red, int& green, int& blue) const;

    void setTemperature(int kelvin);
    void setTint(int tint);
    void setSensitivity(int percent);
    // Stores the white point and derives temperature and tint from it; both
    // are 0 when it lies off 2000 ... 13000 K or tint -100 ... 100.
    void setRGBWhitePoint(unsigned short red, unsigned short green, unsigned short blue);

    WhiteBalanceOptionsData const* data() const { return m_data.constData(); }

private:
    WhiteBalanceOptionsData& record();

    QSharedDataPointer<WhiteBalanceOptionsData> m_data;
};

Q_DECLARE_METATYPE(WhiteBalanceOptions)
