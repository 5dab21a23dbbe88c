// Small helpers of the colour tests: owning handles for Little CMS profiles
// and curves, an RGB matrix profile with given curves, and chromaticities.
#pragma once

#include "color/ColorTypes.h"
#include "image/CLBuffer.h"

#include <lcms2.h>

#include <memory>

namespace colortest {

struct ProfileCloser
{
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

struct CurveFree
{
    void operator()(cmsToneCurve* curve) const { cmsFreeToneCurve(curve); }
};
using Curve = std::unique_ptr<cmsToneCurve, CurveFree>;

// An RGB matrix-shaper profile with sRGB's primaries, a 6504 K white and the
// given curves (null: none).
inline Profile rgbProfile(cmsToneCurve* r, cmsToneCurve* g, cmsToneCurve* b)
{
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* curves[3] = {r, g, b};
    return Profile(cmsCreateRGBProfile(&white, &primaries, curves));
}

inline UPixelF xyY(float x, float y)
{
    UPixelF p;
    p.v[0] = x;
    p.v[1] = y;
    p.v[2] = 1.0f;
    return p;
}

// sRGB's chromaticities: D65 white and the three primaries.
struct Chromaticities
{
    UPixelF white = xyY(0.3127f, 0.3290f);
    UPixelF red = xyY(0.64f, 0.33f);
    UPixelF green = xyY(0.30f, 0.60f);
    UPixelF blue = xyY(0.15f, 0.06f);
};

// A buffer manager over PoCL's device for the OpenCL copy of the tables.
class ContextOnly : public CLBufferManager
{
public:
    ContextOnly()
    {
        cl_platform_id platform = nullptr;
        if (clGetPlatformIDs(1, &platform, nullptr) != CL_SUCCESS)
            return;
        if (clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr) != CL_SUCCESS)
            return;
        m_context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, nullptr);
    }
    ~ContextOnly() override
    {
        if (m_context)
            clReleaseContext(m_context);
    }
    bool enabled() override { return m_context != nullptr; }
    bool firstQueueZeroCopy() override { return false; }
    CLBuffer* getBufferPrivate(BufferLocation, unsigned) override { return nullptr; }
    void freeBufferPrivate(CLBuffer*) override {}
    cl_context context() override { return m_context; }
    cl_device_id device = nullptr;

private:
    cl_context m_context = nullptr;
};

} // namespace colortest
