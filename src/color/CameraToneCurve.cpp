#include "color/CameraToneCurve.h"

#include "color/Spline.h"
#include "image/CLBuffer.h"

#include <QDebug>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cmath>

namespace {

const char* const kType8X = "0, 1497.12, 3252.98, 7171.51, 10460, 18432.3, 28966.5, 45481.3, 65535";
const char* const kType8Y = "0, 978.341, 3291.07, 10556.6, 17072.6, 28496.4, 39149.5, 50905.4, 65535";

QVector<double> numbers(const char* text)
{
    QVector<double> out;
    for (const QString& field : QString::fromLatin1(text).split(QLatin1Char(',')))
        out.append(field.trimmed().toDouble());
    return out;
}

} // namespace

const CameraToneCurve::CurveData CameraToneCurve::s_cameraCurves[] = {
    {eTable, "", ""},
    {eType5, "0, 687, 2737, 16679, 65535", "0, 419, 2291, 21102, 65535"},
    {eType6, "0, 2319, 8738, 22118, 65535", "0, 963, 7710, 22487, 65535"},
    {eType7, "0, 2097.12, 4652.985, 9371.505, 17432.31, 28966.47, 45481.29, 65535",
     "0, 1048.56, 4063.17, 12386.115, 26541.675, 40959.375, 52559.07, 65535"},
    {eType8, kType8X, kType8Y},
    {eType9, "0, 303, 1638, 10460, 65535", "0, 102, 2273, 18298, 65535"},
    {eType10, kType8X, kType8Y},
    {eNone, nullptr, nullptr},
};

CameraToneCurve::CurveLut::CurveLut(const CurveData& data) : m_data(&data) {}

CameraToneCurve::CurveLut::CurveLut(unsigned short* table) : m_data(&s_cameraCurves[0]), m_lut(table) {}

CameraToneCurve::CurveLut::~CurveLut()
{
    if (cl_mem buffer = m_lutCL.load())
        clReleaseMemObject(buffer);
    delete[] m_lut.load();
}

void CameraToneCurve::CurveLut::initLut()
{
    const QVector<double> xs = numbers(m_data->x);
    const QVector<double> ys = numbers(m_data->y);
    QVector<QPair<double, double>> points;
    for (int i = 0; i < xs.size(); ++i)
        points.append(qMakePair(xs[i] / 65535.0, i < ys.size() ? ys[i] / 65535.0 : 0.0));
    Spline spline(points.size());
    spline.init(points);
    auto* table = new unsigned short[65536];
    for (int i = 0; i < 65536; ++i) {
        double x = i / 65535.0;
        double y = 0;
        spline.applySpline(points.size(), x, y);
        const double v = std::trunc(y * 65535.0 + 0.5);
        table[i] = static_cast<unsigned short>(v < 0 ? 0 : (v > 65535 ? 65535 : v));
    }
    m_lut.store(table, std::memory_order_release);
}

const unsigned short* CameraToneCurve::CurveLut::lut()
{
    if (unsigned short* table = m_lut.load(std::memory_order_acquire))
        return table;
    std::lock_guard<std::recursive_mutex> locker(m_lock);
    if (!m_lut.load(std::memory_order_relaxed))
        initLut();
    return m_lut.load(std::memory_order_relaxed);
}

cl_mem CameraToneCurve::CurveLut::lutCL()
{
    if (cl_mem buffer = m_lutCL.load(std::memory_order_acquire))
        return buffer;
    const unsigned short* table = lut();
    std::lock_guard<std::recursive_mutex> locker(m_lock);
    if (cl_mem buffer = m_lutCL.load(std::memory_order_relaxed))
        return buffer;
    CLBufferManager* manager = CLBufferManager::installed();
    cl_context context = manager ? manager->context() : nullptr;
    cl_int status = CL_INVALID_CONTEXT;
    cl_mem buffer = context ? clCreateBuffer(context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR,
                                             65536 * sizeof(unsigned short), const_cast<unsigned short*>(table),
                                             &status)
                            : nullptr;
    if (status != CL_SUCCESS || !buffer) {
        qDebug() << "CameraToneCurve::CurveLut::lutCL(): OpenCL error:" << status;
        return nullptr;
    }
    m_lutCL.store(buffer, std::memory_order_release);
    return buffer;
}

CameraToneCurve::CameraToneCurve()
{
    for (const CurveData* row = s_cameraCurves; row->type != eNone; ++row)
        m_curves.insert(row->type, new CurveLut(*row));
}

CameraToneCurve::~CameraToneCurve()
{
    qDeleteAll(m_curves);
}

CameraToneCurve* CameraToneCurve::instance()
{
    // Made on first use and kept to the end: curves are never removed.
    static CameraToneCurve* s_camToneCurve = new CameraToneCurve;
    return s_camToneCurve;
}

CameraToneCurve::CurveLut* CameraToneCurve::curve(int type) const
{
    return m_curves.value(type, nullptr);
}
