#include "engine/align/CMultipleLinearRegression.h"

#include <algorithm>
#include <cmath>

namespace HDREngine {

namespace {
// Singular values of the normal matrix below this share of the largest
// count as zero.
constexpr double kRelativeSingularFloor = 1e-12;
} // namespace

CMultipleLinearRegression::CMultipleLinearRegression(int degree, int variables, int functionType)
    : m_degree(degree), m_variables(variables), m_functionType(functionType)
{
    if (functionType != 1 && functionType != 2)
        throw BadFunctionType();
    if (degree <= 0)
        throw BadDegree();
    if (functionType == 1) {
        m_coefficientCount = degree * variables + 1;
    } else {
        m_coefficientCount = 1;
        for (int j = 0; j < variables; ++j)
            m_coefficientCount *= degree + 1;
    }
    m_xtx.setSize(m_coefficientCount, m_coefficientCount);
    m_xty.setSize(m_coefficientCount, 1);
    m_terms.setSize(m_coefficientCount, 1);
    m_coefficients.setSize(m_coefficientCount, 1);
}

CMultipleLinearRegression::~CMultipleLinearRegression() = default;

void CMultipleLinearRegression::ExpandIV(double const* x)
{
    if (m_functionType == 1) {
        m_terms(0) = 1.0;
        for (int j = 0; j < m_variables; ++j) {
            double power = 1.0;
            for (int k = 1; k <= m_degree; ++k) {
                power *= x[j];
                m_terms(j * m_degree + k) = power;
            }
        }
        return;
    }
    const int base = m_degree + 1;
    for (int i = 0; i < m_coefficientCount; ++i) {
        double product = 1.0;
        int rest = i;
        for (int j = 0; j < m_variables; ++j) {
            const int digit = rest % base;
            rest /= base;
            for (int k = 0; k < digit; ++k)
                product *= x[j];
        }
        m_terms(i) = product;
    }
}

void CMultipleLinearRegression::AddNewPoint(double y, double const* x)
{
    m_sumSquares += y * y;
    ExpandIV(x);
    for (int i = 0; i < m_coefficientCount; ++i) {
        const double ti = m_terms(i);
        m_xty(i) += y * ti;
        for (int j = 0; j < m_coefficientCount; ++j)
            m_xtx(i, j) += ti * m_terms(j);
    }
    ++m_pointCount;
    m_coefficientsValid = false;
    m_r2Valid = false;
}

void CMultipleLinearRegression::ComputeCoefficients()
{
    if (m_coefficientsValid)
        return;
    // The normal equations of many product terms are badly conditioned:
    // directions the samples do not determine have singular values at the
    // rounding noise, and inverting those unthresholded turns noise into
    // coefficients of any size. They are dropped (a minimum-norm solution).
    CGenMatrix u;
    CGenMatrix s;
    CGenMatrix v;
    try {
        m_xtx.svd(u, s, v);
    } catch (CGenMatrix::SingularMatrix const&) {
        throw SingularMatrix();
    }
    double largest = 0;
    for (int i = 0; i < s.getNRows(); ++i)
        largest = std::max(largest, s(i, i));
    const double floor = largest * kRelativeSingularFloor;
    for (int i = 0; i < s.getNRows(); ++i)
        s(i, i) = s(i, i) > floor ? 1.0 / s(i, i) : 0.0;
    const CGenMatrix inverse = v * s * u.getTranspose();
    for (int i = 0; i < m_coefficientCount; ++i) {
        double sum = 0;
        for (int j = 0; j < m_coefficientCount; ++j)
            sum += m_xty(j) * inverse(j, i);
        m_coefficients(i) = sum;
    }
    m_coefficientsValid = true;
}

void CMultipleLinearRegression::ComputeR2()
{
    if (m_r2Valid)
        return;
    ComputeCoefficients();
    const double n = m_xtx(0, 0);
    const double sst = m_sumSquares - m_xty(0) * m_xty(0) / n;
    double explained = 0;
    for (int i = 0; i < m_coefficientCount; ++i)
        explained += m_coefficients(i) * m_xty(i);
    const double sse = m_sumSquares - explained;
    m_r2 = sst < 1e-10 ? 1.0 : 1.0 - sse / sst;
    m_adjustedR2 = 1.0 - (n - 1.0) * (1.0 - m_r2) / (n - m_coefficientCount);
    m_r2Valid = true;
}

double CMultipleLinearRegression::GetR2()
{
    ComputeR2();
    return m_r2;
}

double CMultipleLinearRegression::GetAdjustedR2()
{
    ComputeR2();
    return m_adjustedR2;
}

void CMultipleLinearRegression::GetCoefficients(double* out)
{
    ComputeCoefficients();
    for (int i = 0; i < m_coefficientCount; ++i)
        out[i] = m_coefficients(i);
}

double CMultipleLinearRegression::dotCoefficients(CGenMatrix const& vector) const
{
    double sum = 0;
    for (int i = 0; i < m_coefficientCount; ++i)
        sum += vector(i) * m_coefficients(i);
    return sum;
}

double CMultipleLinearRegression::PredictDV(double const* point)
{
    ComputeCoefficients();
    ExpandIV(point);
    return dotCoefficients(m_terms);
}

void CMultipleLinearRegression::PartialDerivative(int variable, CGenMatrix const& in, CGenMatrix& out) const
{
    out.setSize(m_coefficientCount, 1);
    if (m_functionType == 1) {
        const int first = variable * m_degree;
        out(first + 1) = in(0);
        for (int k = 2; k <= m_degree; ++k)
            out(first + k) = k * in(first + k - 1);
        return;
    }
    const int base = m_degree + 1;
    int weight = 1;
    for (int j = 0; j < variable; ++j)
        weight *= base;
    for (int i = 0; i < m_coefficientCount; ++i) {
        const int digit = (i / weight) % base;
        if (digit > 0)
            out(i) = digit * in(i - weight);
    }
}

void CMultipleLinearRegression::GetNthPartialDerivatives(double const* point, double* out, int order)
{
    ComputeCoefficients();
    ExpandIV(point);
    CGenMatrix current;
    CGenMatrix next;
    for (int j = 0; j < m_variables; ++j) {
        current = m_terms;
        for (int k = 0; k < order; ++k) {
            PartialDerivative(j, current, next);
            current = next;
        }
        out[j] = dotCoefficients(current);
    }
}

bool CMultipleLinearRegression::FindLocalMinMax(double const* start, double* result, double stepLimit,
                                                double tolerance)
{
    if (m_degree == 1)
        return false;
    ComputeCoefficients();
    std::copy(start, start + m_variables, result);
    CGenMatrix first;
    CGenMatrix second;
    for (int pass = 0; pass < 100; ++pass) {
        ExpandIV(result);
        const CGenMatrix terms = m_terms;
        double largest = -1e20;
        for (int j = 0; j < m_variables; ++j) {
            PartialDerivative(j, terms, first);
            PartialDerivative(j, first, second);
            const double g = dotCoefficients(first);
            const double h = dotCoefficients(second);
            if (h == 0.0)
                return false;
            const double step = -g / h;
            result[j] += step;
            largest = std::max(largest, std::abs(step));
        }
        if (largest <= tolerance)
            return true;
        if (largest >= stepLimit)
            return false;
    }
    return false;
}

} // namespace HDREngine
