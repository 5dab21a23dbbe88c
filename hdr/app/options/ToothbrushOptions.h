// One toothbrush or eye-drop click: the strength in per cent and the clicked
// pixel. The two tools share the layout and the engine; they are two types so
// that their undo records stay apart.
#pragma once

#include <QMetaType>

template <typename Tag>
class WhiteningClickOptions
{
public:
    WhiteningClickOptions() = default;
    WhiteningClickOptions(int strength, int x, int y) : m_strength(strength), m_x(x), m_y(y) {}

    int strength() const { return m_strength; }
    void setStrength(int strength) { m_strength = strength; }
    int x() const { return m_x; }
    int y() const { return m_y; }
    void setPoint(int x, int y)
    {
        m_x = x;
        m_y = y;
    }

private:
    int m_strength = 50;
    int m_x = 0;
    int m_y = 0;
};

struct ToothbrushTag;
struct EyeDropTag;
typedef WhiteningClickOptions<ToothbrushTag> ToothbrushOptions;
typedef WhiteningClickOptions<EyeDropTag> EyeDropOptions;

Q_DECLARE_METATYPE(ToothbrushOptions)
Q_DECLARE_METATYPE(EyeDropOptions)
