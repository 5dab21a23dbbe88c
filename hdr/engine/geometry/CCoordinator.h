// Coordinate mappers: for each destination pixel, the source position to
// sample, in 1/256 pixel (24.8 fixed point). A mapper is realized for a
// source size, which fixes the destination size, and then queried row by row.
#pragma once

#include "engine/base/HDRGeometry.h"

#include <vector>

namespace HDREngine {

class CCoordinator
{
public:
    CCoordinator() = default;
    CCoordinator(CCoordinator const&) = delete;
    CCoordinator& operator=(CCoordinator const&) = delete;
    virtual ~CCoordinator();

    // The base keeps the source size.
    virtual void Realize(int width, int height);
    // count positions for destination pixels (x0 … x0 + count − 1, y).
    virtual void GetCoordinates(HDRPoint<int>* points, int y, int x0, int count) = 0;
    // The rectangle's positions row-major; with box, their bounding box
    // (right and bottom exclusive).
    virtual void GetCoordinates(HDRPoint<int>* points, HDRRect<int> const& rect, HDRRect<int>* box);
    // A quick bounding box; none here.
    virtual bool GetBBox(HDRRect<int>& box, HDRRect<int> const& rect);
    virtual void SetWidth(int width) { m_width = width; }
    virtual int GetWidth() const { return m_width; }
    virtual void SetHeight(int height) { m_height = height; }
    virtual int GetHeight() const { return m_height; }
    // The destination size centred on the source rectangle.
    virtual void GetResultRect(HDRRect<int> const& source, HDRRect<int>& result) const;

protected:
    int m_width = 0;
    int m_height = 0;
};

// Bounding box (right and bottom exclusive) of the border points of a
// width × height block of points.
void GetPerimeterBBox(HDRRect<int>& box, HDRPoint<int> const* points, int width, int height);

// The row form of a matrix mapper: count positions from destination (x, y)
// rightwards, through the destination-to-source matrix (null: identity).
void ResampleGetCoordinates256(HDRPoint<int>* points, int count, int x, int y, double const (*matrix)[3]);

// The row form for every row of `rect`, rows one after another: the same
// positions as row by row.
void ResampleGetCoordinates256Block(HDRPoint<int>* points, HDRRect<int> const& rect, double const (*matrix)[3]);

// ceil(v), but a value less than 1e-6 above an integer stays that integer.
double ceilWithTolerance(double v);

// A projective matrix from destination to source positions.
class CCoordinatorMatrix : public CCoordinator
{
public:
    CCoordinatorMatrix();
    explicit CCoordinatorMatrix(double const (*matrix)[3]);

    // The destination is the box of the source pixel centres mapped through
    // the inverse; a singular matrix realizes 0 × 0.
    void Realize(int width, int height) override;
    void GetCoordinates(HDRPoint<int>* points, int y, int x0, int count) override;
    void GetCoordinates(HDRPoint<int>* points, HDRRect<int> const& rect, HDRRect<int>* box) override;
    bool GetBBox(HDRRect<int>& box, HDRRect<int> const& rect) override;

    double const (*matrix() const)[3] { return m_matrix; }

protected:
    double m_matrix[3][3];
};

// A turn by an angle in degrees (positive: clockwise on screen, y down) onto
// a canvas that holds the whole turned image, scaled so that the turned
// corner pixel centres land on the canvas's corner pixels.
class CCoordinatorRotate : public CCoordinatorMatrix
{
public:
    explicit CCoordinatorRotate(double degrees) : m_angle(degrees) {}

    void Realize(int width, int height) override;
    void GetCoordinates(HDRPoint<int>* points, HDRRect<int> const& rect, HDRRect<int>* box) override;
    using CCoordinatorMatrix::GetCoordinates;

    double angle() const { return m_angle; }

private:
    double m_angle;
};

// The thinify curve: columns near a vertical line are squeezed and the side
// edges stretched so that the width stays; rows keep their place.
class CCoordinatorThinify : public CCoordinatorMatrix
{
public:
    CCoordinatorThinify(double strength, double position) : m_strength(strength), m_position(position) {}

    void Realize(int width, int height) override;
    void GetCoordinates(HDRPoint<int>* points, int y, int x0, int count) override;
    using CCoordinatorMatrix::GetCoordinates;

    // The source x of each destination column in 1/256 pixel (empty when
    // every column maps to itself).
    std::vector<int> const& columnTable() const { return m_columns; }

private:
    double m_strength;
    double m_position;
    std::vector<int> m_columns;
};

} // namespace HDREngine
