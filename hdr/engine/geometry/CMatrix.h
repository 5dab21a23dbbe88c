// 3 × 3 matrices of doubles, row-major, acting on column vectors (x, y, 1).
// A null input stands for the identity wherever a helper accepts one.
#pragma once

#include "engine/base/EngineCheck.h"

namespace HDREngine {

extern double const kmIdentity[3][3];

inline void MatrixIdentity(double (*m)[3])
{
    HDR_ENGINE_CHECK(m != nullptr, "m!=NULLPTR");
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = i == j ? 1.0 : 0.0;
}

inline void MatrixCopy(double (*md)[3], double const (*ms)[3])
{
    HDR_ENGINE_CHECK(md != nullptr, "md!=NULLPTR");
    if (!ms) {
        MatrixIdentity(md);
        return;
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            md[i][j] = ms[i][j];
}

inline void MatrixGetTranspose(double (*mTranspose)[3], double const (*m)[3])
{
    HDR_ENGINE_CHECK(mTranspose != nullptr, "mTranspose!=NULLPTR");
    double t[3][3];
    MatrixCopy(t, m);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            mTranspose[i][j] = t[j][i];
}

// md = a · b; md may be a or b.
void MatrixMultiply(double (*md)[3], double const (*a)[3], double const (*b)[3]);
// md[j][k] = the minor of m without row j and column k (no signs).
void MatrixGetAdjoint(double (*md)[3], double const (*m)[3]);
// False for a singular matrix (|det| < 1e-32), leaving the output untouched.
bool MatrixGetInverse(double const (*m)[3], double (*inverse)[3]);
// Every element within 1e-6.
bool MatrixIsEqual(double const (*a)[3], double const (*b)[3]);

} // namespace HDREngine
