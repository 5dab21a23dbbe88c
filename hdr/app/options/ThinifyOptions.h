// The makeover tool's thinify request: the slimming strength as a fraction
// and the column of the effect's centre line in percent of the width. A plain
// value copied into tasks and undo records.
#pragma once

#include <QMetaType>

class ThinifyOptions
{
public:
    ThinifyOptions() = default;
    ThinifyOptions(double strength, double position) : m_strength(strength), m_position(position) {}

    double strength() const { return m_strength; }
    void setStrength(double const& strength) { m_strength = strength; }
    double position() const { return m_position; }
    void setPosition(double const& position) { m_position = position; }

private:
    double m_strength = 0.0;
    double m_position = 0.0;
};

Q_DECLARE_METATYPE(ThinifyOptions)
