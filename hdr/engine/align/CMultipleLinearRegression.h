// Least-squares fit of one dependent value to a polynomial in several
// variables, accumulated point by point in normal equations (the points are
// never stored), with prediction, partial derivatives and a Newton search for
// a stationary point of the fit.
//
// Function type 1 is the additive polynomial (a constant and the powers
// 1..degree of each variable), type 2 the product polynomial (every product
// of powers 0..degree of all variables).
#pragma once

#include "engine/align/CGenMatrix.h"

namespace HDREngine {

class CMultipleLinearRegression
{
public:
    class SingularMatrix
    {
    };
    class BadFunctionType
    {
    };
    class BadDegree
    {
    };

    CMultipleLinearRegression(int degree, int variables, int functionType);
    virtual ~CMultipleLinearRegression();

    virtual void AddNewPoint(double dependent, double const* independent);
    virtual bool FindLocalMinMax(double const* start, double* result, double stepLimit, double tolerance);
    virtual int GetCurrentPointCount() const { return m_pointCount; }
    virtual int GetMinimumPointCount() const { return m_coefficientCount; }
    virtual int GetCoefficientCount() const { return m_coefficientCount; }
    virtual void GetCoefficients(double* out);
    virtual void GetNthPartialDerivatives(double const* point, double* out, int order);
    virtual double GetR2();
    virtual double GetAdjustedR2();
    virtual double PredictDV(double const* point);

    void ExpandIV(double const* independent);
    void PartialDerivative(int variable, CGenMatrix const& in, CGenMatrix& out) const;
    void ComputeCoefficients();
    void ComputeR2();

    // The term vector of the last point expanded.
    CGenMatrix const& terms() const { return m_terms; }

private:
    double dotCoefficients(CGenMatrix const& vector) const;

    int m_degree;
    int m_variables;
    int m_functionType;
    int m_coefficientCount;
    int m_pointCount = 0;
    double m_sumSquares = 0;
    CGenMatrix m_xtx;
    CGenMatrix m_xty;
    CGenMatrix m_terms;
    bool m_coefficientsValid = false;
    CGenMatrix m_coefficients;
    bool m_r2Valid = false;
    double m_r2 = 0;
    double m_adjustedR2 = 0;
};

} // namespace HDREngine
