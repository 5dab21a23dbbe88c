// An 8-bit mask placed at an image position, with the morphology, smoothing,
// flood fill and hole filling the red-eye analysis needs. Reads and writes
// by (x, y) clamp to the nearest edge pixel.
#pragma once

#include <vector>

class CMask08
{
public:
    CMask08(int width, int height, unsigned char value, int xOffset, int yOffset);
    CMask08(CMask08 const& other);
    CMask08& operator=(CMask08 const& other);
    virtual ~CMask08();

    virtual int getXSize() const { return m_width; }
    virtual int getYSize() const { return m_height; }
    // Separable 3-tap smoothing with centre weight k (1 when k <= 0): rows,
    // then columns. Rows round with +2, columns with +1; the ends weigh
    // themselves once more.
    virtual void blur(int k);
    // 3 x 3 maximum / minimum with repeated edges.
    virtual void dilate();
    virtual void erode();
    // Floods the 4-connected region of pixels equal to the (clamped) seed
    // pixel: reached pixels become value, all others background. Returns the
    // number of reached pixels. The span stack is bounded, so a very ragged
    // region may be reached only in part.
    virtual int seed(int x, int y, unsigned char value, unsigned char background);
    // Sets to v every connected non-v region that stays inside the bounding
    // box of the v pixels.
    virtual void removeHoles(unsigned char v);
    // Bounds of the non-zero pixels (width, height, -1, -1 when none) and
    // the sum of their values.
    virtual long getExtent(int& xmin, int& ymin, int& xmax, int& ymax) const;
    virtual void print(char*) const {}
    virtual int xMaskToImage(int x) { return x + m_xOffset; }
    virtual int yMaskToImage(int y) { return y + m_yOffset; }
    virtual int xImageToMask(int x) { return x - m_xOffset; }
    virtual int yImageToMask(int y) { return y - m_yOffset; }
    // Midpoint circle: its outline, or the spans between its symmetric
    // points when filled. Positions outside the mask are skipped.
    virtual void Circle(int cx, int cy, int r, unsigned char value, bool filled);
    // Rows move up (down) by one; the last (first) row keeps its content.
    virtual void ScrollUp();
    virtual void ScrollDown();

    void copy(CMask08 const& other);
    unsigned char& operator()(int x, int y) { return m_data[index(x, y)]; }
    unsigned char const& operator()(int x, int y) const { return m_data[index(x, y)]; }
    unsigned char getValue(int x, int y) const { return m_data[index(x, y)]; }
    void setValue(int x, int y, unsigned char v) { m_data[index(x, y)] = v; }
    // Sets the pixel only when (x, y) lies inside; says whether it did.
    bool setValueConditional(int x, int y, unsigned char v);
    // Inclusive spans, clipped to the mask.
    void FillMaskRow(int y, int x1, int x2, unsigned char v);
    void FillMaskColumn(int x, int y1, int y2, unsigned char v);

private:
    int index(int x, int y) const;

    int m_xOffset = 0;
    int m_yOffset = 0;
    int m_width = 0;
    int m_height = 0;
    std::vector<unsigned char> m_data;
};
