#include "color/Spline.h"

#include <QStringList>

#include <vector>

Spline::Spline()
{
    allocate(299);
    n = 299;
}

Spline::Spline(int m)
{
    allocate(m > 0 ? m : 0);
    n = m;
}

Spline::~Spline()
{
    delete[] xa;
    delete[] ya;
    delete[] y2;
}

void Spline::allocate(int capacity)
{
    delete[] xa;
    delete[] ya;
    delete[] y2;
    m_capacity = capacity;
    xa = new double[size_t(capacity) + 1]();
    ya = new double[size_t(capacity) + 1]();
    y2 = new double[size_t(capacity) + 1]();
}

void Spline::init(int count, const double* xs, const double* ys)
{
    if (count > m_capacity)
        allocate(count);
    xa[0] = 0.0;
    ya[0] = 0.0;
    for (int k = 1; k <= count; ++k) {
        xa[k] = xs[k - 1];
        ya[k] = ys[k - 1];
    }
    initSpline(count);
}

void Spline::init(const QVector<QPair<double, double>>& points)
{
    const int count = points.size();
    if (count > m_capacity)
        allocate(count);
    xa[0] = 0.0;
    ya[0] = 0.0;
    for (int k = 1; k <= count; ++k) {
        xa[k] = points[k - 1].first;
        ya[k] = points[k - 1].second;
    }
    initSpline(count);
}

void Spline::initSpline(int count)
{
    n = count;
    if (n < 1)
        return;
    for (int k = 1; k <= n; ++k)
        y2[k] = 0.0;
    bool increasing = true;
    for (int k = 2; k <= n; ++k)
        increasing = increasing && xa[k] > xa[k - 1];
    if (n <= 2 || !increasing)
        return;
    std::vector<double> u(size_t(n) + 2, 0.0);
    for (int i = 2; i <= n - 1; ++i) {
        const double sig = (xa[i] - xa[i - 1]) / (xa[i + 1] - xa[i - 1]);
        const double p = sig * y2[i - 1] + 2.0;
        y2[i] = (sig - 1.0) / p;
        u[i] = (ya[i + 1] - ya[i]) / (xa[i + 1] - xa[i]) - (ya[i] - ya[i - 1]) / (xa[i] - xa[i - 1]);
        u[i] = (6.0 * u[i] / (xa[i + 1] - xa[i - 1]) - sig * u[i - 1]) / p;
    }
    y2[n] = 0.0;
    for (int k = n - 1; k >= 1; --k)
        y2[k] = y2[k] * y2[k + 1] + u[k];
}

void Spline::applySpline(int count, double& x, double& y) const
{
    int klo = 1;
    int khi = count;
    if (count > 2) {
        while (khi - klo > 1) {
            const int k = (khi + klo) / 2;
            if (x < xa[k])
                khi = k;
            else
                klo = k;
        }
    }
    const double h = xa[khi] - xa[klo];
    if (h == 0.0) {
        y = 0.0;
        return;
    }
    const double a = (xa[khi] - x) / h;
    const double b = (x - xa[klo]) / h;
    y = a * ya[klo] + b * ya[khi] + ((a * a * a - a) * y2[klo] + (b * b * b - b) * y2[khi]) * (h * h) / 6.0;
}

void Spline::dataToStrings(const QVector<QPair<double, double>>& points, QString* xText, QString* yText, double scale)
{
    for (int i = 0; i < points.size(); ++i) {
        const QString separator = i > 0 ? QStringLiteral(", ") : QString();
        if (xText)
            *xText += separator + QString::asprintf("%g", points[i].first * scale);
        if (yText)
            *yText += separator + QString::asprintf("%g", points[i].second * scale);
    }
}

QVector<QPair<double, double>> Spline::dataFromStrings(const QString& xText, const QString& yText, bool countFromX,
                                                       double scale)
{
    const QStringList xs = xText.split(QLatin1Char(','));
    const QStringList ys = yText.split(QLatin1Char(','));
    const int count = countFromX ? xs.size() : ys.size();
    auto read = [scale](const QStringList& parts, int i) {
        return i < parts.size() ? parts[i].trimmed().toDouble() * (1.0 / scale) : 1.0;
    };
    QVector<QPair<double, double>> points;
    points.reserve(count);
    for (int i = 0; i < count; ++i)
        points.append(qMakePair(read(xs, i), read(ys, i)));
    return points;
}
