// Small value types of the colour code: a 3x3 float matrix stored as three
// rows of four floats (the fourth 0; rows give output channels), and single
// pixels of three floats or three 16-bit values.
#pragma once

#include <QtGlobal>

struct FMatrixType
{
    float m[3][4] = {};

    float* operator[](int row) { return m[row]; }
    const float* operator[](int row) const { return m[row]; }
};

struct UPixelF
{
    float v[3] = {};

    float& operator[](int i) { return v[i]; }
    float operator[](int i) const { return v[i]; }
};

struct UPixel16
{
    quint16 v[3] = {};

    quint16& operator[](int i) { return v[i]; }
    quint16 operator[](int i) const { return v[i]; }
};
