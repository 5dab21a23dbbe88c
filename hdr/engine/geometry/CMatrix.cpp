#include "engine/geometry/CMatrix.h"

#include <cmath>

namespace HDREngine {

double const kmIdentity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

void MatrixMultiply(double (*md)[3], double const (*a)[3], double const (*b)[3])
{
    HDR_ENGINE_CHECK(md != nullptr, "md != NULLPTR");
    if (!a) {
        MatrixCopy(md, b);
        return;
    }
    if (!b) {
        MatrixCopy(md, a);
        return;
    }
    // Formed apart so that md may be one of the factors.
    double t[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            t[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    MatrixCopy(md, t);
}

void MatrixGetAdjoint(double (*md)[3], double const (*m)[3])
{
    HDR_ENGINE_CHECK(md != nullptr, "md != NULLPTR");
    double s[3][3];
    MatrixCopy(s, m);
    for (int j = 0; j < 3; ++j) {
        const int r0 = j == 0 ? 1 : 0;
        const int r1 = j == 2 ? 1 : 2;
        for (int k = 0; k < 3; ++k) {
            const int c0 = k == 0 ? 1 : 0;
            const int c1 = k == 2 ? 1 : 2;
            md[j][k] = s[r0][c0] * s[r1][c1] - s[r0][c1] * s[r1][c0];
        }
    }
}

bool MatrixGetInverse(double const (*m)[3], double (*inverse)[3])
{
    HDR_ENGINE_CHECK(inverse != nullptr, "md != NULLPTR");
    if (!m) {
        MatrixIdentity(inverse);
        return true;
    }
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[2][1] * m[1][2]) -
                       m[1][0] * (m[0][1] * m[2][2] - m[0][2] * m[2][1]) +
                       m[2][0] * (m[0][1] * m[1][2] - m[0][2] * m[1][1]);
    if (std::fabs(det) < 1e-32)
        return false;
    double minors[3][3];
    MatrixGetAdjoint(minors, m);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            inverse[i][k] = ((i + k) % 2 ? -1.0 : 1.0) * minors[k][i] / det;
    return true;
}

bool MatrixIsEqual(double const (*a)[3], double const (*b)[3])
{
    if (!a)
        a = kmIdentity;
    if (!b)
        b = kmIdentity;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (std::fabs(a[i][j] - b[i][j]) >= 1e-6)
                return false;
    return true;
}

} // namespace HDREngine
