// The colour science of the HDR engines: conversions between the RGB codings
// (Y linear, D display-coded, L lightness-coded), CIE XYZ, Lab, LCh,
// chromaticities, a fixed monitor RGB, CIECAM02 pieces, correlated colour
// temperature and tint, colour differences and byte packings; and the models
// that change a colour (expansion to the cube surface, saturation ratio,
// luminance with hue kept, HSL, HSY, bias and gain curves). Stateless; every
// function may be called from any thread.
#pragma once

namespace HDREngine {

class CTetraSamples8;
class CTetraSamples16;

struct SColorSpecRGB
{
    int transfer;
    double gamma;
    double toXYZ[9];    // column by column: X, Y, Z of red, green, blue
    double fromXYZ[9];  // column by column: R, G, B coefficients of X, Y, Z
};

enum EUCSType { UCS1960 = 0, UCS1976 = 1 };
enum EDeltaEType { DeltaE_CMC = 0, DeltaE_CIE76 = 1, DeltaE_CIE94 = 2, DeltaE_CIEDE2000 = 3 };

// Robertson's table: u, v (CIE 1960), slope t, reciprocal temperature in K⁻¹.
extern const double adUVSR[31][4];

class ColorUtils
{
public:
    static void getSColorSpecRGB(SColorSpecRGB& spec);

    // Per-value codings (odd-symmetric).
    static double LtoY(double L);
    static double YtoL(double Y);
    static double DtoY(double D, SColorSpecRGB const& spec);
    static double YtoD(double Y, SColorSpecRGB const& spec);
    static double DtoL(double D, SColorSpecRGB const& spec);
    static double LtoD(double L, SColorSpecRGB const& spec);

    static void RGBDtoRGBY(double r, double g, double b, double& ro, double& go, double& bo, SColorSpecRGB const& s);
    static void RGBYtoRGBD(double r, double g, double b, double& ro, double& go, double& bo, SColorSpecRGB const& s);
    static void RGBYtoRGBL(double r, double g, double b, double& ro, double& go, double& bo);
    static void RGBLtoRGBY(double r, double g, double b, double& ro, double& go, double& bo);
    static void RGBDtoRGBL(double r, double g, double b, double& ro, double& go, double& bo, SColorSpecRGB const& s);
    static void RGBLtoRGBD(double r, double g, double b, double& ro, double& go, double& bo, SColorSpecRGB const& s);

    static double RGBYGetY(double r, double g, double b, SColorSpecRGB const& s);
    static double RGBLGetY(double r, double g, double b, SColorSpecRGB const& s);
    static double RGBDGetY(double r, double g, double b, SColorSpecRGB const& s);
    static double RGBYGetL(double r, double g, double b, SColorSpecRGB const& s);
    static double RGBLGetL(double r, double g, double b, SColorSpecRGB const& s);
    static double RGBDGetL(double r, double g, double b, SColorSpecRGB const& s);
    static double RGBYGetC(double r, double g, double b, SColorSpecRGB const& s);
    static double RGBLGetC(double r, double g, double b, SColorSpecRGB const& s);

    static void RGBYtoXYZ(double r, double g, double b, double& X, double& Y, double& Z, SColorSpecRGB const& s);
    static void XYZtoRGBY(double X, double Y, double Z, double& r, double& g, double& b, SColorSpecRGB const& s);
    static void RGBDtoXYZ(double r, double g, double b, double& X, double& Y, double& Z, SColorSpecRGB const& s);
    static void XYZtoLab(double X, double Y, double Z, double& L, double& a, double& b, double Xn, double Yn, double Zn);
    static void LabtoXYZ(double L, double a, double b, double& X, double& Y, double& Z, double Xn, double Yn, double Zn);
    static void RGBYtoLab(double r, double g, double b, double& L, double& a, double& bb, SColorSpecRGB const& s);
    static void RGBDtoLab(double r, double g, double b, double& L, double& a, double& bb, SColorSpecRGB const& s);
    static void LabtoRGBY(double L, double a, double b, double& r, double& g, double& bb, SColorSpecRGB const& s);
    static void LabtoRGBL(double L, double a, double b, double& r, double& g, double& bb, SColorSpecRGB const& s);
    static void LabtoLCHab(double L, double a, double b, double& Lo, double& C, double& h);
    static void RGBDtoLCHab(double r, double g, double b, double& L, double& C, double& h, SColorSpecRGB const& s);
    static void XYZ2CIEL(double Y, double& L);

    static void XYZtoxyY(double X, double Y, double Z, double& x, double& y, double& Yo, double Xn, double Yn, double Zn);
    static void RGBDtoxyY(double r, double g, double b, double& x, double& y, double& Y, SColorSpecRGB const& s);
    static void XYZtouvY(double X, double Y, double Z, double& u, double& v, double& Yo, double Xn, double Yn, double Zn,
                         EUCSType type);
    static void uvYtoXYZ(double u, double v, double Y, double& X, double& Yo, double& Z, EUCSType type);

    static void XYZ2MonitorRGB(double X, double Y, double Z, double& r, double& g, double& b);
    static void XYZ2MonitorRGB(double X, double Y, double Z, unsigned short& r, unsigned short& g, unsigned short& b);
    static void XYZ2MonitorRGB16(double X, double Y, double Z, unsigned short& r, unsigned short& g, unsigned short& b);
    static void XYZ2MonitorRGB(double X, double Y, double Z, unsigned char& r, unsigned char& g, unsigned char& b);
    static void MonitorRGB2XYZ(unsigned short r, unsigned short g, unsigned short b, double& X, double& Y, double& Z);
    static void MonitorRGB2XYZ(unsigned char r, unsigned char g, unsigned char b, double& X, double& Y, double& Z);
    static void MonitorRGB2XYZ16(double r, double g, double b, double& X, double& Y, double& Z);
    static void MonitorRGB2XYZ8(double r, double g, double b, double& X, double& Y, double& Z);
    // The monitor decoding of every 16-bit (65,536 entries) or 8-bit (256)
    // sample to linear light, made once; with MonitorLinear2XYZ the same
    // values as MonitorRGB2XYZ, without a power per sample.
    static double const* MonitorLinear16();
    static double const* MonitorLinear8();
    static void MonitorLinear2XYZ(double r, double g, double b, double& X, double& Y, double& Z);

    static void XYZ2CAT02(double& R, double& G, double& B, double X, double Y, double Z);
    static void CAT022XYZ(double& X, double& Y, double& Z, double R, double G, double B);
    static void CAT022HPE(double& Rp, double& Gp, double& Bp, double R, double G, double B);
    static void HPE2XYZ(double& X, double& Y, double& Z, double Rp, double Gp, double Bp);
    static void Aab_to_rgb(double* r, double* g, double* b, double A, double a, double bb);
    static double CAM02NonlinearAdaptation(double x, double FL);
    static double InverseCAM02NonlinearAdaptation(double x, double FL);

    static bool XYZtoTempTint(double X, double Y, double Z, double& T, double& tint);
    static void RGBtoTempTint(double r, double g, double b, int* T, int* tint, SColorSpecRGB const& s);
    static bool TempTinttoxy(double T, double tint, double& x, double& y);

    static double DeltaE(double L1, double a1, double b1, double L2, double a2, double b2, EDeltaEType type);

    static void EncodeLab(double L, double a, double b, unsigned char& L8, unsigned char& a8, unsigned char& b8,
                          bool percent);
    static void DecodeLab(unsigned char L8, unsigned char a8, unsigned char b8, double& L, double& a, double& b,
                          bool percent);
    static void Float2RGBE(unsigned char* rgbe, float r, float g, float b);

    // Models that change a colour.
    static void ExpandRGBColor3D(double r, double g, double b, double& r2, double& g2, double& b2, double grey);
    static void ClampRGBColor3D(double r, double g, double b, double& r2, double& g2, double& b2, double grey);
    static double RGBYGetSR(double r, double g, double b, SColorSpecRGB const& s);
    static double RGBDGetSR(double r, double g, double b, SColorSpecRGB const& s);
    static void RGBYSetSR(double r, double g, double b, double& ro, double& go, double& bo, SColorSpecRGB const& s,
                          double sr);
    static void RGBDSetSR(double r, double g, double b, double& ro, double& go, double& bo, SColorSpecRGB const& s,
                          double sr);
    static void RGBYSetY(double r, double g, double b, double& ro, double& go, double& bo, SColorSpecRGB const& s,
                         double Y, double anchor);
    static void RGBLSetY(double r, double g, double b, double& ro, double& go, double& bo, SColorSpecRGB const& s,
                         double Y, double anchor);
    static void RGBDSetY(double r, double g, double b, double& ro, double& go, double& bo, SColorSpecRGB const& s,
                         double Y, double anchor);
    static void RGBLSetL(double r, double g, double b, double& ro, double& go, double& bo, SColorSpecRGB const& s,
                         double L, double anchorL);
    static void RGBDSetL(double r, double g, double b, double& ro, double& go, double& bo, SColorSpecRGB const& s,
                         double L, double anchorL);
    static void ClassicRGBtoHSL(double r, double g, double b, double& H, double& S, double& L);
    static void ClassicHSLtoRGB(double H, double S, double L, double& r, double& g, double& b);
    static void RGB_to_HSL(unsigned char r, unsigned char g, unsigned char b, unsigned char& H, unsigned char& S,
                           unsigned char& L);
    static void RGB_to_HSL(unsigned short r, unsigned short g, unsigned short b, unsigned short& H,
                           unsigned short& S, unsigned short& L);
    static void RGB_to_HSY_Fract(long r, long g, long b, long* H, long* S, long* Y);
    static void HSY_Fract_to_RGB(long H, long S, long Y, unsigned char* r, unsigned char* g, unsigned char* b);
    static double Brightness(double x, double b);
    static double Contrast(double x, double g);

    // Places the nodes of one axis evenly in lightness between lo and hi
    // (always including 0, the largest code, lo and hi).
    static void BuildTetraSamples(CTetraSamples8& samples, int axis, SColorSpecRGB const& spec, unsigned char lo,
                                  unsigned char hi);
    static void BuildTetraSamples(CTetraSamples16& samples, int axis, SColorSpecRGB const& spec, unsigned short lo,
                                  unsigned short hi);

    // The most Newton steps RGBYSetY takes; it keeps the last value then.
    static constexpr int MaxNewtonSteps = 100;
};

} // namespace HDREngine
