// Two-dimensional paths of lines, quadratic and cubic Bézier curves and
// elliptical arcs, given through drawing calls. A VPathReceiver turns curves
// and arcs into straight segments within its flatness; an SJPATH records the
// calls as contours of edges that can be transformed and measured.
// Matrices are 3 × 3, row-major, acting on column vectors (x, y, 1).
#pragma once

#include "engine/base/HDRGeometry.h"

namespace HDREngine {

typedef HDRPoint<double> VPoint;

class VPathReceiver
{
public:
    VPathReceiver() = default;
    VPathReceiver(VPathReceiver const&) = delete;
    VPathReceiver& operator=(VPathReceiver const&) = delete;
    virtual ~VPathReceiver();

    // A segment from the current point to p, which becomes current.
    virtual bool LineTo(VPoint const& p, double const (*matrix)[3]) = 0;
    virtual bool MoveTo(VPoint const& p, double const (*matrix)[3]);
    virtual bool BeginPath();
    virtual bool EndPath();
    virtual bool ClosePath(double const (*matrix)[3]);
    // The squared distance (pixels²) a flattened curve may stray.
    virtual double GetFlatness() const;
    virtual bool QuadraticCurveTo(VPoint const& control, VPoint const& end, double const (*matrix)[3]);
    virtual bool CubicCurveTo(VPoint const& control1, VPoint const& control2, VPoint const& end,
                              double const (*matrix)[3]);
    virtual bool ArcTo(VPoint const& radii, double axisAngle, int largeArc, int sweep, VPoint const& end,
                       double const (*matrix)[3]);

    VPoint const& subpathStart() const { return m_start; }
    VPoint const& currentPoint() const { return m_current; }

protected:
    VPoint m_start{0, 0};
    VPoint m_current{0, 0};
};

enum EJEdgeKind { keEdgeLine = 0, keEdgeQuadratic = 1, keEdgeCubic = 2, keEdgeArc = 3 };

struct SJEDGE
{
    VPoint control1{0, 0};
    VPoint control2{0, 0};
    VPoint radii{0, 0};
    double axisAngle = 0;
    int sweep = 0;
    int largeArc = 0;
    VPoint start{0, 0};
    VPoint end{0, 0};
    int kind = keEdgeLine;
    SJEDGE* prev = nullptr;
    SJEDGE* next = nullptr;
};

struct SJCONTOUR
{
    SJEDGE* firstEdge = nullptr;
    SJEDGE* lastEdge = nullptr;
    SJCONTOUR* prev = nullptr;
    SJCONTOUR* next = nullptr;
    int id = 0;
    int edgeCount = 0;
    unsigned char closed = 0;
};

class SJPATH : public VPathReceiver
{
public:
    SJPATH() = default;
    ~SJPATH() override;

    bool LineTo(VPoint const& p, double const (*matrix)[3]) override;
    bool MoveTo(VPoint const& p, double const (*matrix)[3]) override;
    bool ClosePath(double const (*matrix)[3]) override;
    bool QuadraticCurveTo(VPoint const& control, VPoint const& end, double const (*matrix)[3]) override;
    bool CubicCurveTo(VPoint const& control1, VPoint const& control2, VPoint const& end,
                      double const (*matrix)[3]) override;
    bool ArcTo(VPoint const& radii, double axisAngle, int largeArc, int sweep, VPoint const& end,
               double const (*matrix)[3]) override;

    // Takes over the edge (and any linked after it); false for null.
    bool AddEdge(SJEDGE* edge);
    // Takes over the contour; false for null.
    bool AddContour(SJCONTOUR* contour);

    int contourCount() const { return m_contourCount; }
    SJCONTOUR* currentContour() const { return m_currentContour; }
    SJCONTOUR* firstContour() const { return m_first; }
    SJCONTOUR* lastContour() const { return m_last; }

private:
    SJCONTOUR* newContour();

    int m_contourCount = 0;
    SJCONTOUR* m_currentContour = nullptr;
    SJCONTOUR* m_first = nullptr;
    SJCONTOUR* m_last = nullptr;
};

SJEDGE* EdgeCreate();
SJEDGE* EdgeCreateLine(VPoint const& start, VPoint const& end);
SJEDGE* EdgeCreateQuadraticCurve(VPoint const& start, VPoint const& control, VPoint const& end);
SJEDGE* EdgeCreateCubicCurve(VPoint const& start, VPoint const& control1, VPoint const& control2,
                             VPoint const& end);
SJEDGE* EdgeCreateArc(VPoint const& radii, double axisAngle, int largeArc, int sweep, VPoint const& start,
                      VPoint const& end);
void EdgeDestroy(SJEDGE* edge);
SJCONTOUR* ContourCreate(int id);
bool ContourAddEdge(SJCONTOUR* contour, SJEDGE* edge);
void ContourDestroy(SJCONTOUR* contour);

// Whether the control points lie closer than √tolerance to the chord (or to
// the start when the curve ends where it starts), after the matrix.
bool TriangleIsFlat(VPoint const* points, double tolerance);
bool TriangleIsFlat(VPoint const* points, double const (*matrix)[3], double tolerance);
bool QuadrilateralIsFlat(VPoint const* points, double tolerance);
bool QuadrilateralIsFlat(VPoint const* points, double const (*matrix)[3], double tolerance);

// Halves at t = 1/2: out holds the first half's points, then the second's
// (sharing the split point).
void QuadraticBezierSubdivide(VPoint* out, VPoint const* points);
void CubicBezierSubdivide(VPoint* out, VPoint const* points);

// Hands the curve to receiver.LineTo as segments, at most 2^10 of them.
bool QuadraticBezierFlatten(VPathReceiver& receiver, VPoint const* points, double const (*matrix)[3], int depth,
                            double flatness);
bool QuadraticBezierFlatten(VPathReceiver& receiver, VPoint const& p0, VPoint const& p1, VPoint const& p2,
                            double const (*matrix)[3], int depth, double flatness);
bool CubicBezierFlatten(VPathReceiver& receiver, VPoint const* points, double const (*matrix)[3], int depth,
                        double flatness);
bool CubicBezierFlatten(VPathReceiver& receiver, VPoint const& p0, VPoint const& p1, VPoint const& p2,
                        VPoint const& p3, double const (*matrix)[3], int depth, double flatness);

// The centre form of an arc from start to end: its start and sweep angles on
// the unit circle and the matrix mapping that circle back to path space.
void ArcCreate(double& startAngle, double& sweepAngle, double (*arcMatrix)[3], VPoint const& start,
               VPoint const& end, VPoint const& radii, double axisAngle, int largeArc, int sweep);
// Cubic segments (4 points each, at most 16 points) of the arc; the count.
int CubicBezierFromArc(VPoint* points, double startAngle, double sweepAngle, double const (*arcMatrix)[3]);

void MatrixTransform(double const (*matrix)[3], VPoint* out, VPoint const* in, int count);
void MatrixTransform(double const (*matrix)[3], VPoint* points, int count);

} // namespace HDREngine
