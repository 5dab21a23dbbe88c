// The built-in camera tone curves. A camera reader names the curve type that
// suits its camera; the camera-to-working-space stages look the type up here
// and apply the curve as a 16-bit table (or its OpenCL copy). Each table is
// built from its control points on first use and kept for the program's life.
#pragma once

#include <CL/cl.h>
#include <QMap>

#include <atomic>
#include <mutex>

class CameraToneCurve
{
public:
    enum eCurveType { eNone = -1, eTable = 0, eType5 = 5, eType6, eType7, eType8, eType9, eType10 };

    // One row of the built-in table: comma-separated x and y values in
    // 16-bit units, as many y values as x values.
    struct CurveData {
        eCurveType type;
        const char* x;
        const char* y;
    };

    class CurveLut
    {
    public:
        explicit CurveLut(const CurveData& data);
        // Takes over a ready table of 65536 entries (new[]); the curve record
        // is the type 0 row.
        explicit CurveLut(unsigned short* table);
        ~CurveLut();
        CurveLut(const CurveLut&) = delete;
        CurveLut& operator=(const CurveLut&) = delete;

        // The 65536-entry table indexed by the 16-bit input, built once.
        const unsigned short* lut();
        // A read-only device buffer holding the same table (131072 bytes) in
        // the installed OpenCL context; null (logged) when it cannot be made,
        // and then tried again on the next call.
        cl_mem lutCL();
        const CurveData& data() const { return *m_data; }

    private:
        void initLut();

        const CurveData* m_data;
        // Published complete (release) and read without the lock (acquire).
        std::atomic<unsigned short*> m_lut{nullptr};
        std::atomic<cl_mem> m_lutCL{nullptr};
        std::recursive_mutex m_lock;
    };

    static CameraToneCurve* instance();
    // The curve of a type, or null for a type the table does not hold.
    CurveLut* curve(int type) const;

    static const CurveData s_cameraCurves[];

private:
    CameraToneCurve();
    ~CameraToneCurve();

    QMap<int, CurveLut*> m_curves;
};
