// A dense matrix of doubles, row-major, for the small least-squares systems
// of the alignment: arithmetic, transposition, inversion, pseudo-inversion,
// singular value and symmetric eigen decompositions, covariance.
//
// Failures are thrown as the empty nested classes below, by value; callers
// catch them by type and map them to their own reports. A decomposition fed a
// non-finite element, or one that does not converge within a generous cap,
// raises SingularMatrix instead of looping for ever.
#pragma once

#include <vector>

namespace HDREngine {

class CGenMatrix
{
public:
    class NonSquareMatrix
    {
    };
    class IncompatibleMatrix
    {
    };
    class SingularMatrix
    {
    };

    CGenMatrix(int rows = 0, int columns = 0);
    CGenMatrix(CGenMatrix const& other);
    CGenMatrix& operator=(CGenMatrix const& other);
    virtual ~CGenMatrix();

    void copy(CGenMatrix const& other);

    double& operator()(int row, int column) { return m_elements[std::size_t(row * m_columns + column)]; }
    double operator()(int row, int column) const { return m_elements[std::size_t(row * m_columns + column)]; }
    double& operator()(int index) { return m_elements[std::size_t(index)]; }
    double operator()(int index) const { return m_elements[std::size_t(index)]; }

    virtual void covariance(CGenMatrix& mean, CGenMatrix& covariance) const;
    virtual void evd(CGenMatrix& d, CGenMatrix& v) const;
    virtual CGenMatrix getAdjugate() const;
    virtual CGenMatrix getCofactor() const;
    virtual double getDeterminant() const;
    virtual CGenMatrix getInverse() const;
    virtual double getMaxElement() const;
    virtual double getMaxAbsElement() const;
    virtual double getMinElement() const;
    virtual double getMinAbsElement() const;
    virtual int getNColumns() const { return m_columns; }
    virtual int getNElements() const { return m_rows * m_columns; }
    virtual int getNRows() const { return m_rows; }
    virtual CGenMatrix getPseudoInverse() const;
    virtual double getTrace() const;
    virtual CGenMatrix getTranspose() const;
    virtual void identity();
    virtual void invert();
    virtual bool isDiagonal(double tolerance) const;
    virtual bool isSquare() const { return m_rows == m_columns; }
    virtual bool isSymmetric(double tolerance) const;
    virtual void pseudoInvert();
    virtual void setSize(int rows, int columns);
    virtual void svd(CGenMatrix& u, CGenMatrix& s, CGenMatrix& v) const;
    virtual void transpose();
    virtual void zero();

    CGenMatrix& operator+=(double value);
    CGenMatrix& operator-=(double value);
    CGenMatrix& operator*=(double value);
    CGenMatrix& operator/=(double value);
    CGenMatrix operator+(double value) const;
    CGenMatrix operator-(double value) const;
    CGenMatrix operator*(double value) const;
    CGenMatrix operator/(double value) const;

    CGenMatrix& operator+=(CGenMatrix const& other);
    CGenMatrix& operator-=(CGenMatrix const& other);
    CGenMatrix operator+(CGenMatrix const& other) const;
    CGenMatrix operator-(CGenMatrix const& other) const;
    CGenMatrix operator*(CGenMatrix const& other) const;
    CGenMatrix& operator*=(CGenMatrix const& other);

private:
    void requireSquare() const;
    void requireFinite() const;
    double determinantOf(std::vector<double> const& elements, int n) const;

    int m_rows = 0;
    int m_columns = 0;
    std::vector<double> m_elements;
};

} // namespace HDREngine
