// Lightness functors of the tetrahedral tables of the equalisation, the
// clarity step and the one-click analysis: L*/100 coded over the full range
// of the element type, and R, G, B rebuilt for a new lightness.
#pragma once

#include "engine/colour/ColorUtils.h"
#include "engine/colour/Tetra.h"

namespace HDREngine {

// Lightness functors of the tetrahedral tables: L*/100 coded over the full
// range of the element type, and R, G, B rebuilt for a new lightness.
class RGBtoL8 : public VUserFunctor8
{
public:
    explicit RGBtoL8(SColorSpecRGB const& spec) : m_spec(spec) {}
    void operator()(unsigned char* in, unsigned char* out) override;

private:
    SColorSpecRGB m_spec;
};

class RGBLtoRGB8 : public VUserFunctor8
{
public:
    explicit RGBLtoRGB8(SColorSpecRGB const& spec) : m_spec(spec) {}
    void operator()(unsigned char* in, unsigned char* out) override;

private:
    SColorSpecRGB m_spec;
};

class RGBtoL16 : public VUserFunctor16
{
public:
    explicit RGBtoL16(SColorSpecRGB const& spec) : m_spec(spec) {}
    void operator()(unsigned short* in, unsigned short* out) override;

private:
    SColorSpecRGB m_spec;
};

class RGBLtoRGB16 : public VUserFunctor16
{
public:
    explicit RGBLtoRGB16(SColorSpecRGB const& spec) : m_spec(spec) {}
    void operator()(unsigned short* in, unsigned short* out) override;

private:
    SColorSpecRGB m_spec;
};

} // namespace HDREngine
