// Areas and positions of the engines; right and bottom are exclusive.
#pragma once

namespace HDREngine {

template <typename T>
struct HDRRect
{
    T left;
    T top;
    T right;
    T bottom;

    T width() const { return right - left; }
    T height() const { return bottom - top; }
    bool isEmpty() const { return width() < 1 || height() < 1; }
};

template <typename T>
struct HDRPoint
{
    T x;
    T y;
};

} // namespace HDREngine
