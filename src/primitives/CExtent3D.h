// A convex extent of 3-D points: for each of 37 fixed slab directions, the
// smallest and largest projection of the points added. Used as a colour-range
// model: inside tests, signed distances to the nearest face, thickness and an
// estimated volume.
#pragma once

class CExtent3D
{
public:
    static constexpr int kNormals = 37;
    // The slab directions: face and body diagonals, the axes, and the vertex
    // directions of the icosahedron, the dodecahedron and the
    // icosidodecahedron; all unit length.
    static const double m_adNormals[kNormals][3];

    CExtent3D();
    virtual ~CExtent3D();

    virtual void AddNewPoint(double x, double y, double z);
    virtual void Reset();
    virtual bool IsPointInside(double x, double y, double z) const;
    // Negative inside (the depth to the nearest face), positive outside.
    virtual double MeasureDistance(double x, double y, double z) const;
    virtual void Expand(double d);
    // n x n parallel rays along the longest axis of the extent's box, each
    // clipped by the slabs it crosses (a slab parallel to a ray keeps all of
    // it or none).
    virtual double EstimateVolume(int n) const;
    virtual double GetThickness(int i) const;
    virtual double GetMinimumThickness() const;
    // The first slab of the smallest thickness below 1e20 (of the largest
    // above -1e20 below); index is left as it was when there is none.
    virtual double GetMinimumThickness(int& index, double& thickness) const;
    virtual double GetMaximumThickness() const;
    virtual double GetMaximumThickness(int& index, double& thickness) const;
    virtual int GetNormalCount() const { return kNormals; }
    virtual bool GetNormalMinMax(int i, double& min, double& max) const;
    virtual bool SetNormalMinMax(int i, double min, double max);
    virtual bool GetNormal(int i, double& x, double& y, double& z) const;

private:
    // The first slab of the smallest (largest) thickness.
    double extremeThickness(bool largest, int& index, double& thickness) const;

    double m_min[kNormals];
    double m_max[kNormals];
};
