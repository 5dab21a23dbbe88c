// Colour maths for single values, in double precision, with no state: hue
// models (HSV, HSL), the sRGB transfer curve, CIE lightness, XYZ and Lab with
// the sRGB primaries adapted to D50, an 8-bit Lab encoding and the CIE
// daylight locus.
//
// A channel value is encoded as D (display, sRGB curve), Y (linear) or L
// (CIE L* / 100); triplets are named RGBD, RGBY, RGBL. The single-value
// conversions among D, Y and L are odd-extended to negative inputs.
#pragma once

void RGBtoHSV(double r, double g, double b, double* h, double* s, double* v);
void HSVtoRGB(double* r, double* g, double* b, double h, double s, double v);
// Any output pointer may be null.
void RGBtoHSL(double r, double g, double b, double* h, double* s, double* l);
void HSLtoRGB(double* r, double* g, double* b, double h, double s, double l);

double DtoY(double x);
double YtoD(double x);
double YtoL(double x);
double LtoY(double x);
double DtoL(double x);
double LtoD(double x);

void RGBDtoRGBL(double r, double g, double b, double& ro, double& go, double& bo);
void RGBDtoRGBY(double r, double g, double b, double& ro, double& go, double& bo);
void RGBLtoRGBY(double r, double g, double b, double& ro, double& go, double& bo);
void RGBYtoRGBL(double r, double g, double b, double& ro, double& go, double& bo);

double RGBYGetY(double r, double g, double b);
double RGBLGetY(double r, double g, double b);
double RGBLGetL(double r, double g, double b);

void RGBYtoXYZ(double r, double g, double b, double& X, double& Y, double& Z);
void XYZtoRGBY(double X, double Y, double Z, double& r, double& g, double& b);
void XYZtoLab(double X, double Y, double Z, double* L, double* a, double* b, double Xn, double Yn, double Zn);
void LabtoXYZ(double L, double a, double b, double* X, double* Y, double* Z, double Xn, double Yn, double Zn);
// Through XYZ with the white of the matrix's row sums: RGBY (1, 1, 1) is
// L* 100, a* = b* = 0.
void RGBYtoLab(double r, double g, double b, double& L, double& a, double& bb);
void LabtoRGBY(double L, double a, double bb, double& r, double& g, double& b);
void RGBDtoLab(double r, double g, double b, double& L, double& a, double& bb);
void LabtoRGBL(double L, double a, double bb, double& r, double& g, double& b);
// Chroma; 0 for exactly equal channels.
double RGBYGetC(double r, double g, double b);
double RGBLGetC(double r, double g, double b);

// 8-bit Lab: L over 0..100 (lightness100) or 0..255, a and b over -128..127.
void EncodeLab(double L, double a, double b, unsigned char& L8, unsigned char& a8, unsigned char& b8,
               bool lightness100);
void DecodeLab(unsigned char L8, unsigned char a8, unsigned char b8, double& L, double& a, double& b,
               bool lightness100);
unsigned char CastReal64toFF(double x);
double CastFFtoReal64(unsigned char v);

// The CIE daylight locus at a colour temperature (0 is taken as 1), as xy
// and as CIE 1960 uv.
void calcXYFromTemp(int T, double& x, double& y);
void calcUVFromTemp(int T, double& u, double& v);
