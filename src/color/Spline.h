// A natural cubic spline through (x, y) points with strictly increasing x:
// the program's interpolating curve (tone curves, exposure and white-balance
// tables, curve previews). Evaluation allocates nothing. Points are stored
// from index 1; index 0 is not a point.
#pragma once

#include <QPair>
#include <QString>
#include <QVector>

class Spline
{
public:
    // Room for 299 points.
    Spline();
    // Room for m points.
    explicit Spline(int m);
    ~Spline();
    Spline(const Spline&) = delete;
    Spline& operator=(const Spline&) = delete;

    // Points 1..n from xs[0..n-1], ys[0..n-1]; the arrays grow when n exceeds
    // the room the spline was made with.
    void init(int n, const double* xs, const double* ys);
    void init(const QVector<QPair<double, double>>& points);
    // Sets the point count and computes the second derivatives (0 at both
    // ends). x values that do not increase strictly leave every second
    // derivative 0.
    void initSpline(int n);
    // The spline's value at x over the first n points; outside the points the
    // end cubics continue. Two equal x values around x give 0.
    void applySpline(int n, double& x, double& y) const;

    // Appends "x0, x1, ..." and "y0, y1, ..." (each times scale, %g); a null
    // pointer skips that half.
    static void dataToStrings(const QVector<QPair<double, double>>& points, QString* xText, QString* yText,
                              double scale);
    // Reads them back (divided by scale); the count comes from the x or the y
    // text; a missing part reads as 1.0, a part that is no number as 0.
    static QVector<QPair<double, double>> dataFromStrings(const QString& xText, const QString& yText, bool countFromX,
                                                          double scale);

    int count() const { return n; }
    // Point i (0 to count() - 1) as x and y.
    double pointX(int i) const { return xa[i]; }
    double pointY(int i) const { return ya[i]; }

private:
    void allocate(int capacity);

    double* xa = nullptr;
    double* ya = nullptr;
    double* y2 = nullptr;
    int n = 0;
    int m_capacity = 0; // points the arrays hold
};
