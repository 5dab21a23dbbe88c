#include "engine/align/CGenMatrix.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace HDREngine {

namespace {

const double Epsilon = 2.220446049250313e-16;  // 2^-52
const double Tiny = 1e-20;                       // below this a pivot counts as zero

// Sweeps allowed to a decomposition of order n: finite input needs a few per
// value, so hitting this means the input cannot converge.
int sweepCap(int n)
{
    return 1000 + 100 * n;
}

void rotateColumns(CGenMatrix& a, int rows, int j, int k, double cs, double sn)
{
    for (int i = 0; i < rows; ++i) {
        const double t = cs * a(i, j) + sn * a(i, k);
        a(i, k) = -sn * a(i, j) + cs * a(i, k);
        a(i, j) = t;
    }
}

void swapColumns(CGenMatrix& a, int rows, int j, int k)
{
    for (int i = 0; i < rows; ++i)
        std::swap(a(i, j), a(i, k));
}

} // namespace

CGenMatrix::CGenMatrix(int rows, int columns)
    : m_rows(std::max(0, rows)), m_columns(std::max(0, columns)), m_elements(std::size_t(m_rows * m_columns), 0.0)
{
}

CGenMatrix::CGenMatrix(CGenMatrix const& other) = default;

CGenMatrix& CGenMatrix::operator=(CGenMatrix const& other)
{
    if (this != &other) {
        m_rows = other.m_rows;
        m_columns = other.m_columns;
        m_elements = other.m_elements;
    }
    return *this;
}

CGenMatrix::~CGenMatrix() = default;

void CGenMatrix::copy(CGenMatrix const& other)
{
    *this = other;
}

void CGenMatrix::requireSquare() const
{
    if (m_rows != m_columns)
        throw NonSquareMatrix();
}

void CGenMatrix::requireFinite() const
{
    for (double v : m_elements)
        if (!std::isfinite(v))
            throw SingularMatrix();
}

bool CGenMatrix::isDiagonal(double tolerance) const
{
    if (!isSquare())
        return false;
    for (int i = 0; i < m_rows; ++i)
        for (int j = 0; j < m_columns; ++j)
            if (i != j && std::abs((*this)(i, j)) > tolerance)
                return false;
    return true;
}

bool CGenMatrix::isSymmetric(double tolerance) const
{
    if (!isSquare())
        return false;
    for (int i = 0; i < m_rows; ++i)
        for (int j = i + 1; j < m_columns; ++j)
            if (std::abs((*this)(i, j) - (*this)(j, i)) > tolerance)
                return false;
    return true;
}

// The element queries answer 0 for an empty matrix.
double CGenMatrix::getMaxElement() const
{
    return m_elements.empty() ? 0.0 : *std::max_element(m_elements.begin(), m_elements.end());
}

double CGenMatrix::getMinElement() const
{
    return m_elements.empty() ? 0.0 : *std::min_element(m_elements.begin(), m_elements.end());
}

double CGenMatrix::getMaxAbsElement() const
{
    double best = m_elements.empty() ? 0.0 : std::abs(m_elements.front());
    for (double v : m_elements)
        best = std::max(best, std::abs(v));
    return best;
}

double CGenMatrix::getMinAbsElement() const
{
    double best = m_elements.empty() ? 0.0 : std::abs(m_elements.front());
    for (double v : m_elements)
        best = std::min(best, std::abs(v));
    return best;
}

CGenMatrix& CGenMatrix::operator+=(double value)
{
    for (double& v : m_elements)
        v += value;
    return *this;
}

CGenMatrix& CGenMatrix::operator-=(double value)
{
    for (double& v : m_elements)
        v -= value;
    return *this;
}

CGenMatrix& CGenMatrix::operator*=(double value)
{
    for (double& v : m_elements)
        v *= value;
    return *this;
}

CGenMatrix& CGenMatrix::operator/=(double value)
{
    for (double& v : m_elements)
        v /= value;
    return *this;
}

CGenMatrix CGenMatrix::operator+(double value) const
{
    CGenMatrix r(*this);
    return r += value;
}

CGenMatrix CGenMatrix::operator-(double value) const
{
    CGenMatrix r(*this);
    return r -= value;
}

CGenMatrix CGenMatrix::operator*(double value) const
{
    CGenMatrix r(*this);
    return r *= value;
}

CGenMatrix CGenMatrix::operator/(double value) const
{
    CGenMatrix r(*this);
    return r /= value;
}

CGenMatrix& CGenMatrix::operator+=(CGenMatrix const& other)
{
    if (m_rows != other.m_rows || m_columns != other.m_columns)
        throw IncompatibleMatrix();
    for (std::size_t i = 0; i < m_elements.size(); ++i)
        m_elements[i] += other.m_elements[i];
    return *this;
}

CGenMatrix& CGenMatrix::operator-=(CGenMatrix const& other)
{
    if (m_rows != other.m_rows || m_columns != other.m_columns)
        throw IncompatibleMatrix();
    for (std::size_t i = 0; i < m_elements.size(); ++i)
        m_elements[i] -= other.m_elements[i];
    return *this;
}

CGenMatrix CGenMatrix::operator+(CGenMatrix const& other) const
{
    CGenMatrix r(*this);
    return r += other;
}

CGenMatrix CGenMatrix::operator-(CGenMatrix const& other) const
{
    CGenMatrix r(*this);
    return r -= other;
}

CGenMatrix CGenMatrix::operator*(CGenMatrix const& other) const
{
    if (m_columns != other.m_rows)
        throw IncompatibleMatrix();
    CGenMatrix r(m_rows, other.m_columns);
    for (int i = 0; i < m_rows; ++i)
        for (int j = 0; j < other.m_columns; ++j) {
            double sum = 0;
            for (int k = 0; k < m_columns; ++k)
                sum += (*this)(i, k) * other(k, j);
            r(i, j) = sum;
        }
    return r;
}

CGenMatrix& CGenMatrix::operator*=(CGenMatrix const& other)
{
    *this = *this * other;
    return *this;
}

void CGenMatrix::transpose()
{
    const int n = m_rows * m_columns;
    if (n > 3) {
        // Follow each cycle of the permutation from its smallest index:
        // position i receives the element now at p(i).
        auto p = [this](int i) { return i / m_rows + m_columns * (i % m_rows); };
        for (int i = 1; i <= n - 3; ++i) {
            int j = p(i);
            while (j < i)
                j = p(j);
            if (j > i)
                std::swap(m_elements[std::size_t(i)], m_elements[std::size_t(j)]);
        }
    }
    std::swap(m_rows, m_columns);
}

CGenMatrix CGenMatrix::getTranspose() const
{
    CGenMatrix r(*this);
    r.transpose();
    return r;
}

void CGenMatrix::identity()
{
    requireSquare();
    zero();
    for (int i = 0; i < m_rows; ++i)
        (*this)(i, i) = 1.0;
}

void CGenMatrix::zero()
{
    std::fill(m_elements.begin(), m_elements.end(), 0.0);
}

void CGenMatrix::setSize(int rows, int columns)
{
    if (rows <= 0 || columns <= 0)
        return;
    if (rows * columns != m_rows * m_columns)
        m_elements.assign(std::size_t(rows * columns), 0.0);
    m_rows = rows;
    m_columns = columns;
    zero();
}

double CGenMatrix::getTrace() const
{
    requireSquare();
    double sum = 0;
    for (int i = 0; i < m_rows; ++i)
        sum += (*this)(i, i);
    return sum;
}

double CGenMatrix::determinantOf(std::vector<double> const& a, int n) const
{
    if (n == 0)
        return 0.0;
    if (n == 1)
        return a[0];
    double sum = 0;
    double sign = 1;
    std::vector<double> minor(static_cast<std::size_t>((n - 1) * (n - 1)));
    for (int c = 0; c < n; ++c) {
        std::size_t k = 0;
        for (int i = 1; i < n; ++i)
            for (int j = 0; j < n; ++j)
                if (j != c)
                    minor[k++] = a[std::size_t(i * n + j)];
        sum += sign * a[std::size_t(c)] * determinantOf(minor, n - 1);
        sign = -sign;
    }
    return sum;
}

double CGenMatrix::getDeterminant() const
{
    requireSquare();
    return determinantOf(m_elements, m_rows);
}

CGenMatrix CGenMatrix::getCofactor() const
{
    requireSquare();
    const int n = m_rows;
    CGenMatrix r(n, n);
    std::vector<double> minor(static_cast<std::size_t>(std::max(0, (n - 1) * (n - 1))));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            std::size_t k = 0;
            for (int a = 0; a < n; ++a)
                for (int b = 0; b < n; ++b)
                    if (a != i && b != j)
                        minor[k++] = (*this)(a, b);
            r(i, j) = ((i + j) % 2 ? -1.0 : 1.0) * determinantOf(minor, n - 1);
        }
    return r;
}

CGenMatrix CGenMatrix::getAdjugate() const
{
    return getCofactor().getTranspose();
}

void CGenMatrix::invert()
{
    requireSquare();
    const int n = m_rows;
    CGenMatrix a(*this);
    CGenMatrix r(n, n);
    r.identity();
    std::vector<int> p(static_cast<std::size_t>(n));
    std::vector<double> scale(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        p[std::size_t(i)] = i;
        double largest = 0;
        for (int j = 0; j < n; ++j)
            largest = std::max(largest, std::abs(a(i, j)));
        scale[std::size_t(i)] = largest;
    }
    for (int k = 0; k + 1 < n; ++k) {
        int chosen = k;
        double best = -1;
        for (int l = k; l < n; ++l) {
            const int row = p[std::size_t(l)];
            if (scale[std::size_t(row)] < Tiny)
                throw SingularMatrix();
            const double ratio = std::abs(a(row, k)) / scale[std::size_t(row)];
            if (ratio > best) {
                best = ratio;
                chosen = l;
            }
        }
        std::swap(p[std::size_t(k)], p[std::size_t(chosen)]);
        const int pk = p[std::size_t(k)];
        for (int l = k + 1; l < n; ++l) {
            if (std::abs(a(pk, k)) < Tiny)
                throw SingularMatrix();
            const int pl = p[std::size_t(l)];
            const double factor = a(pl, k) / a(pk, k);
            for (int j = k + 1; j < n; ++j)
                a(pl, j) -= factor * a(pk, j);
            a(pl, k) = factor;
            for (int j = 0; j < n; ++j)
                r(pl, j) -= factor * r(pk, j);
        }
    }
    CGenMatrix x(n, n);
    for (int c = 0; c < n; ++c) {
        for (int i = n - 1; i >= 0; --i) {
            const int pi = p[std::size_t(i)];
            if (std::abs(a(pi, i)) < Tiny)
                throw SingularMatrix();
            double sum = r(pi, c);
            for (int j = i + 1; j < n; ++j)
                sum -= a(pi, j) * x(j, c);
            x(i, c) = sum / a(pi, i);
        }
    }
    *this = x;
}

CGenMatrix CGenMatrix::getInverse() const
{
    CGenMatrix r(*this);
    r.invert();
    return r;
}

void CGenMatrix::pseudoInvert()
{
    CGenMatrix u;
    CGenMatrix s;
    CGenMatrix v;
    svd(u, s, v);
    for (int i = 0; i < s.getNRows(); ++i)
        s(i, i) = 1.0 / s(i, i);
    *this = v * s * u.getTranspose();
}

CGenMatrix CGenMatrix::getPseudoInverse() const
{
    CGenMatrix r(*this);
    r.pseudoInvert();
    return r;
}

// Golub-Kahan-Reinsch: Householder bidiagonalisation, then implicit-shift QR
// sweeps on the bidiagonal, with U and V accumulated.
namespace {

// The working state of one decomposition: the matrix being reduced, the
// bidiagonal's diagonal s and superdiagonal e, and the accumulated U and V.
struct SvdWork
{
    SvdWork(const CGenMatrix& matrix, int rows, int columns)
        : m(rows), n(columns), nu(std::min(rows, columns)), p(std::min(rows + 1, columns)), a(matrix), u(rows, nu),
          v(columns, columns), s(std::size_t(std::max(p, 1))), e(std::size_t(std::max(columns, 1))),
          work(std::size_t(std::max(rows, 1))), nct(std::min(rows - 1, columns)),
          nrt(std::max(0, std::min(columns - 2, rows)))
    {
    }
    const int m;
    const int n;
    const int nu;
    int p;
    CGenMatrix a;
    CGenMatrix u;
    CGenMatrix v;
    std::vector<double> s;
    std::vector<double> e;
    std::vector<double> work;
    const int nct;
    const int nrt;
};

// Householder reflections from the left and the right reduce a to
// bidiagonal form, kept in s and e; U and V keep the reflections.
void bidiagonalise(SvdWork& w)
{
    const int m = w.m;
    const int n = w.n;
    const int nct = w.nct;
    const int nrt = w.nrt;
    CGenMatrix& a = w.a;
    CGenMatrix& u = w.u;
    CGenMatrix& v = w.v;
    std::vector<double>& s = w.s;
    std::vector<double>& e = w.e;
    std::vector<double>& work = w.work;
    const int p = w.p;
    for (int k = 0; k < std::max(nct, nrt); ++k) {
        if (k < nct) {
            double norm = 0;
            for (int i = k; i < m; ++i)
                norm = std::hypot(norm, a(i, k));
            if (norm != 0.0) {
                if (a(k, k) < 0.0)
                    norm = -norm;
                for (int i = k; i < m; ++i)
                    a(i, k) /= norm;
                a(k, k) += 1.0;
            }
            s[std::size_t(k)] = -norm;
        }
        for (int j = k + 1; j < n; ++j) {
            if (k < nct && s[std::size_t(k)] != 0.0) {
                double t = 0;
                for (int i = k; i < m; ++i)
                    t += a(i, k) * a(i, j);
                t = -t / a(k, k);
                for (int i = k; i < m; ++i)
                    a(i, j) += t * a(i, k);
            }
            e[std::size_t(j)] = a(k, j);
        }
        if (k < nct)
            for (int i = k; i < m; ++i)
                u(i, k) = a(i, k);
        if (k < nrt) {
            double norm = 0;
            for (int i = k + 1; i < n; ++i)
                norm = std::hypot(norm, e[std::size_t(i)]);
            if (norm != 0.0) {
                if (e[std::size_t(k + 1)] < 0.0)
                    norm = -norm;
                for (int i = k + 1; i < n; ++i)
                    e[std::size_t(i)] /= norm;
                e[std::size_t(k + 1)] += 1.0;
            }
            e[std::size_t(k)] = -norm;
            if (k + 1 < m && norm != 0.0) {
                for (int i = k + 1; i < m; ++i)
                    work[std::size_t(i)] = 0.0;
                for (int j = k + 1; j < n; ++j)
                    for (int i = k + 1; i < m; ++i)
                        work[std::size_t(i)] += e[std::size_t(j)] * a(i, j);
                for (int j = k + 1; j < n; ++j) {
                    const double t = -e[std::size_t(j)] / e[std::size_t(k + 1)];
                    for (int i = k + 1; i < m; ++i)
                        a(i, j) += t * work[std::size_t(i)];
                }
            }
            for (int i = k + 1; i < n; ++i)
                v(i, k) = e[std::size_t(i)];
        }
    }

    if (nct < n)
        s[std::size_t(nct)] = a(nct, nct);
    if (m < p)
        s[std::size_t(p - 1)] = 0.0;
    if (nrt + 1 < p)
        e[std::size_t(nrt)] = a(nrt, p - 1);
    e[std::size_t(p - 1)] = 0.0;
}

// U from the left reflections.
void accumulateU(SvdWork& w)
{
    const int m = w.m;
    const int nu = w.nu;
    const int nct = w.nct;
    CGenMatrix& u = w.u;
    std::vector<double>& s = w.s;
    for (int j = nct; j < nu; ++j) {
        for (int i = 0; i < m; ++i)
            u(i, j) = 0.0;
        u(j, j) = 1.0;
    }
    for (int k = nct - 1; k >= 0; --k) {
        if (s[std::size_t(k)] != 0.0) {
            for (int j = k + 1; j < nu; ++j) {
                double t = 0;
                for (int i = k; i < m; ++i)
                    t += u(i, k) * u(i, j);
                t = -t / u(k, k);
                for (int i = k; i < m; ++i)
                    u(i, j) += t * u(i, k);
            }
            for (int i = k; i < m; ++i)
                u(i, k) = -u(i, k);
            u(k, k) = 1.0 + u(k, k);
            for (int i = 0; i < k; ++i)
                u(i, k) = 0.0;
        } else {
            for (int i = 0; i < m; ++i)
                u(i, k) = 0.0;
            u(k, k) = 1.0;
        }
    }
}

// V from the right reflections.
void accumulateV(SvdWork& w)
{
    const int n = w.n;
    const int nrt = w.nrt;
    CGenMatrix& v = w.v;
    std::vector<double>& e = w.e;
    for (int k = n - 1; k >= 0; --k) {
        if (k < nrt && e[std::size_t(k)] != 0.0) {
            for (int j = k + 1; j < n; ++j) {
                double t = 0;
                for (int i = k + 1; i < n; ++i)
                    t += v(i, k) * v(i, j);
                t = -t / v(k + 1, k);
                for (int i = k + 1; i < n; ++i)
                    v(i, j) += t * v(i, k);
            }
        }
        for (int i = 0; i < n; ++i)
            v(i, k) = 0.0;
        v(k, k) = 1.0;
    }
}

// s(p-1) is negligible: rotations chase e(p-2) out.
void deflateLast(SvdWork& w, int k)
{
    const int n = w.n;
    CGenMatrix& v = w.v;
    std::vector<double>& s = w.s;
    std::vector<double>& e = w.e;
    const int p = w.p;
    double f = e[std::size_t(p - 2)];
    e[std::size_t(p - 2)] = 0.0;
    for (int j = p - 2; j >= k; --j) {
        const double t = std::hypot(s[std::size_t(j)], f);
        const double cs = s[std::size_t(j)] / t;
        const double sn = f / t;
        s[std::size_t(j)] = t;
        if (j != k) {
            f = -sn * e[std::size_t(j - 1)];
            e[std::size_t(j - 1)] = cs * e[std::size_t(j - 1)];
        }
        rotateColumns(v, n, j, p - 1, cs, sn);
    }
}

// s(k-1) is negligible: rotations split the problem at k.
void splitAt(SvdWork& w, int k)
{
    const int m = w.m;
    CGenMatrix& u = w.u;
    std::vector<double>& s = w.s;
    std::vector<double>& e = w.e;
    const int p = w.p;
    double f = e[std::size_t(k - 1)];
    e[std::size_t(k - 1)] = 0.0;
    for (int j = k; j < p; ++j) {
        const double t = std::hypot(s[std::size_t(j)], f);
        const double cs = s[std::size_t(j)] / t;
        const double sn = f / t;
        s[std::size_t(j)] = t;
        f = -sn * e[std::size_t(j)];
        e[std::size_t(j)] = cs * e[std::size_t(j)];
        rotateColumns(u, m, j, k - 1, cs, sn);
    }
}

// One implicit-shift QR sweep over the block from k.
void qrSweep(SvdWork& w, int k)
{
    const int m = w.m;
    const int n = w.n;
    CGenMatrix& u = w.u;
    CGenMatrix& v = w.v;
    std::vector<double>& s = w.s;
    std::vector<double>& e = w.e;
    const int p = w.p;
    const double scale =
        std::max({std::abs(s[std::size_t(p - 1)]), std::abs(s[std::size_t(p - 2)]),
                  std::abs(e[std::size_t(p - 2)]), std::abs(s[std::size_t(k)]), std::abs(e[std::size_t(k)])});
    const double sp = s[std::size_t(p - 1)] / scale;
    const double spm1 = s[std::size_t(p - 2)] / scale;
    const double epm1 = e[std::size_t(p - 2)] / scale;
    const double sk = s[std::size_t(k)] / scale;
    const double ek = e[std::size_t(k)] / scale;
    const double b = ((spm1 + sp) * (spm1 - sp) + epm1 * epm1) / 2.0;
    const double c = (sp * epm1) * (sp * epm1);
    double shift = 0.0;
    if (b != 0.0 || c != 0.0) {
        shift = std::sqrt(b * b + c);
        if (b < 0.0)
            shift = -shift;
        shift = c / (b + shift);
    }
    double f = (sk + sp) * (sk - sp) + shift;
    double g = sk * ek;
    for (int j = k; j < p - 1; ++j) {
        double t = std::hypot(f, g);
        double cs = f / t;
        double sn = g / t;
        if (j != k)
            e[std::size_t(j - 1)] = t;
        f = cs * s[std::size_t(j)] + sn * e[std::size_t(j)];
        e[std::size_t(j)] = cs * e[std::size_t(j)] - sn * s[std::size_t(j)];
        g = sn * s[std::size_t(j + 1)];
        s[std::size_t(j + 1)] = cs * s[std::size_t(j + 1)];
        rotateColumns(v, n, j, j + 1, cs, sn);
        t = std::hypot(f, g);
        cs = f / t;
        sn = g / t;
        s[std::size_t(j)] = t;
        f = cs * e[std::size_t(j)] + sn * s[std::size_t(j + 1)];
        s[std::size_t(j + 1)] = -sn * e[std::size_t(j)] + cs * s[std::size_t(j + 1)];
        g = sn * e[std::size_t(j + 1)];
        e[std::size_t(j + 1)] = cs * e[std::size_t(j + 1)];
        if (j < m - 1)
            rotateColumns(u, m, j, j + 1, cs, sn);
    }
    e[std::size_t(p - 2)] = f;
}

// s(k) has converged: made non-negative and sorted into place; the
// block shrinks by one.
void settleConverged(SvdWork& w, int k, int last)
{
    const int m = w.m;
    const int n = w.n;
    CGenMatrix& u = w.u;
    CGenMatrix& v = w.v;
    std::vector<double>& s = w.s;
    int& p = w.p;
    if (s[std::size_t(k)] <= 0.0) {
        s[std::size_t(k)] = s[std::size_t(k)] < 0.0 ? -s[std::size_t(k)] : 0.0;
        for (int i = 0; i < n; ++i)
            v(i, k) = -v(i, k);
    }
    while (k < last && s[std::size_t(k)] < s[std::size_t(k + 1)]) {
        std::swap(s[std::size_t(k)], s[std::size_t(k + 1)]);
        if (k < n - 1)
            swapColumns(v, n, k, k + 1);
        if (k < m - 1)
            swapColumns(u, m, k, k + 1);
        ++k;
    }
    --p;
}

// Where the bidiagonal splits and what to do there: 1 to 4 as the
// cases of the iteration read, with k the first row of the block.
int nextCase(SvdWork& w, int& k)
{
    const int p = w.p;
    std::vector<double>& s = w.s;
    std::vector<double>& e = w.e;
    for (k = p - 2; k >= 0; --k)
        if (std::abs(e[std::size_t(k)]) <= Epsilon * (std::abs(s[std::size_t(k)]) + std::abs(s[std::size_t(k + 1)]))) {
            e[std::size_t(k)] = 0.0;
            break;
        }
    int kase;
    if (k == p - 2) {
        kase = 4;
    } else {
        int ks;
        for (ks = p - 1; ks > k; --ks) {
            const double t = (ks != p ? std::abs(e[std::size_t(ks)]) : 0.0) +
                             (ks != k + 1 ? std::abs(e[std::size_t(ks - 1)]) : 0.0);
            if (std::abs(s[std::size_t(ks)]) <= Epsilon * t) {
                s[std::size_t(ks)] = 0.0;
                break;
            }
        }
        if (ks == k) {
            kase = 3;
        } else if (ks == p - 1) {
            kase = 1;
        } else {
            kase = 2;
            k = ks;
        }
    }
    ++k;
    return kase;
}

} // namespace

void CGenMatrix::svd(CGenMatrix& uOut, CGenMatrix& sOut, CGenMatrix& vOut) const
{
    const int m = m_rows;
    const int n = m_columns;
    if (m < n)
        throw IncompatibleMatrix();
    requireFinite();
    SvdWork w(*this, m, n);
    bidiagonalise(w);
    accumulateU(w);
    accumulateV(w);

    const int last = w.p - 1;
    int sweeps = 0;
    while (w.p > 0) {
        int k = 0;
        const int kase = nextCase(w, k);
        if (kase != 4 && ++sweeps > sweepCap(n))
            throw SingularMatrix();
        if (kase == 1)
            deflateLast(w, k);
        else if (kase == 2)
            splitAt(w, k);
        else if (kase == 3)
            qrSweep(w, k);
        else
            settleConverged(w, k, last);
    }

    const int count = last + 1;
    CGenMatrix diagonal(count, count);
    for (int i = 0; i < count; ++i)
        diagonal(i, i) = w.s[std::size_t(i)];
    uOut = w.u;
    sOut = diagonal;
    vOut = w.v;
}

// Householder reduction to tridiagonal form, then the implicit QL method.
void CGenMatrix::evd(CGenMatrix& dOut, CGenMatrix& vOut) const
{
    requireSquare();
    requireFinite();
    const int n = m_rows;
    CGenMatrix v(*this);
    std::vector<double> d(static_cast<std::size_t>(n));
    std::vector<double> e(static_cast<std::size_t>(n));
    if (n > 0) {
        for (int j = 0; j < n; ++j)
            d[std::size_t(j)] = v(n - 1, j);
        for (int i = n - 1; i > 0; --i) {
            double scale = 0.0;
            double h = 0.0;
            for (int k = 0; k < i; ++k)
                scale += std::abs(d[std::size_t(k)]);
            if (scale == 0.0) {
                e[std::size_t(i)] = d[std::size_t(i - 1)];
                for (int j = 0; j < i; ++j) {
                    d[std::size_t(j)] = v(i - 1, j);
                    v(i, j) = 0.0;
                    v(j, i) = 0.0;
                }
            } else {
                for (int k = 0; k < i; ++k) {
                    d[std::size_t(k)] /= scale;
                    h += d[std::size_t(k)] * d[std::size_t(k)];
                }
                double f = d[std::size_t(i - 1)];
                double g = std::sqrt(h);
                if (f > 0)
                    g = -g;
                e[std::size_t(i)] = scale * g;
                h -= f * g;
                d[std::size_t(i - 1)] = f - g;
                for (int j = 0; j < i; ++j)
                    e[std::size_t(j)] = 0.0;
                for (int j = 0; j < i; ++j) {
                    f = d[std::size_t(j)];
                    v(j, i) = f;
                    g = e[std::size_t(j)] + v(j, j) * f;
                    for (int k = j + 1; k <= i - 1; ++k) {
                        g += v(k, j) * d[std::size_t(k)];
                        e[std::size_t(k)] += v(k, j) * f;
                    }
                    e[std::size_t(j)] = g;
                }
                f = 0.0;
                for (int j = 0; j < i; ++j) {
                    e[std::size_t(j)] /= h;
                    f += e[std::size_t(j)] * d[std::size_t(j)];
                }
                const double hh = f / (h + h);
                for (int j = 0; j < i; ++j)
                    e[std::size_t(j)] -= hh * d[std::size_t(j)];
                for (int j = 0; j < i; ++j) {
                    f = d[std::size_t(j)];
                    g = e[std::size_t(j)];
                    for (int k = j; k <= i - 1; ++k)
                        v(k, j) -= (f * e[std::size_t(k)] + g * d[std::size_t(k)]);
                    d[std::size_t(j)] = v(i - 1, j);
                    v(i, j) = 0.0;
                }
            }
            d[std::size_t(i)] = h;
        }
        for (int i = 0; i < n - 1; ++i) {
            v(n - 1, i) = v(i, i);
            v(i, i) = 1.0;
            const double h = d[std::size_t(i + 1)];
            if (h != 0.0) {
                for (int k = 0; k <= i; ++k)
                    d[std::size_t(k)] = v(k, i + 1) / h;
                for (int j = 0; j <= i; ++j) {
                    double g = 0.0;
                    for (int k = 0; k <= i; ++k)
                        g += v(k, i + 1) * v(k, j);
                    for (int k = 0; k <= i; ++k)
                        v(k, j) -= g * d[std::size_t(k)];
                }
            }
            for (int k = 0; k <= i; ++k)
                v(k, i + 1) = 0.0;
        }
        for (int j = 0; j < n; ++j) {
            d[std::size_t(j)] = v(n - 1, j);
            v(n - 1, j) = 0.0;
        }
        v(n - 1, n - 1) = 1.0;
        e[0] = 0.0;

        for (int i = 1; i < n; ++i)
            e[std::size_t(i - 1)] = e[std::size_t(i)];
        e[std::size_t(n - 1)] = 0.0;
        double f = 0.0;
        double tst1 = 0.0;
        int sweeps = 0;
        for (int l = 0; l < n; ++l) {
            tst1 = std::max(tst1, std::abs(d[std::size_t(l)]) + std::abs(e[std::size_t(l)]));
            int m = l;
            while (m < n - 1 && std::abs(e[std::size_t(m)]) > Epsilon * tst1)
                ++m;
            if (m > l) {
                do {
                    if (++sweeps > sweepCap(n))
                        throw SingularMatrix();
                    double g = d[std::size_t(l)];
                    double p = (d[std::size_t(l + 1)] - g) / (2.0 * e[std::size_t(l)]);
                    double r = std::hypot(p, 1.0);
                    if (p < 0)
                        r = -r;
                    d[std::size_t(l)] = e[std::size_t(l)] / (p + r);
                    d[std::size_t(l + 1)] = e[std::size_t(l)] * (p + r);
                    const double dl1 = d[std::size_t(l + 1)];
                    double h = g - d[std::size_t(l)];
                    for (int i = l + 2; i < n; ++i)
                        d[std::size_t(i)] -= h;
                    f += h;
                    p = d[std::size_t(m)];
                    double c = 1.0;
                    double c2 = c;
                    double c3 = c;
                    const double el1 = e[std::size_t(l + 1)];
                    double s = 0.0;
                    double s2 = 0.0;
                    for (int i = m - 1; i >= l; --i) {
                        c3 = c2;
                        c2 = c;
                        s2 = s;
                        g = c * e[std::size_t(i)];
                        h = c * p;
                        r = std::hypot(p, e[std::size_t(i)]);
                        e[std::size_t(i + 1)] = s * r;
                        s = e[std::size_t(i)] / r;
                        c = p / r;
                        p = c * d[std::size_t(i)] - s * g;
                        d[std::size_t(i + 1)] = h + s * (c * g + s * d[std::size_t(i)]);
                        for (int k = 0; k < n; ++k) {
                            h = v(k, i + 1);
                            v(k, i + 1) = s * v(k, i) + c * h;
                            v(k, i) = c * v(k, i) - s * h;
                        }
                    }
                    p = -s * s2 * c3 * el1 * e[std::size_t(l)] / dl1;
                    e[std::size_t(l)] = s * p;
                    d[std::size_t(l)] = c * p;
                } while (std::abs(e[std::size_t(l)]) > Epsilon * tst1);
            }
            d[std::size_t(l)] += f;
            e[std::size_t(l)] = 0.0;
        }
        // Descending order, by selection; the first of equal maxima wins.
        for (int i = 0; i < n - 1; ++i) {
            int k = i;
            for (int j = i + 1; j < n; ++j)
                if (d[std::size_t(j)] > d[std::size_t(k)])
                    k = j;
            if (k != i) {
                std::swap(d[std::size_t(k)], d[std::size_t(i)]);
                swapColumns(v, n, i, k);
            }
        }
    }
    CGenMatrix diagonal(n, n);
    for (int i = 0; i < n; ++i)
        diagonal(i, i) = d[std::size_t(i)];
    dOut = diagonal;
    vOut = v;
}

void CGenMatrix::covariance(CGenMatrix& mean, CGenMatrix& covarianceOut) const
{
    if (m_rows < 2)
        throw IncompatibleMatrix();
    CGenMatrix x(*this);
    CGenMatrix means(1, m_columns);
    for (int j = 0; j < m_columns; ++j) {
        double sum = 0;
        for (int i = 0; i < m_rows; ++i)
            sum += x(i, j);
        means(0, j) = sum / m_rows;
        for (int i = 0; i < m_rows; ++i)
            x(i, j) -= means(0, j);
    }
    mean = means;
    covarianceOut = (x.getTranspose() * x) * (1.0 / (m_rows - 1));
}

} // namespace HDREngine
