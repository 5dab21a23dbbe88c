// Cuts a turned frame out of a picture and makes it upright: the frame's
// turned bounding box is copied into a scratch (black outside the source),
// the scratch is turned onto a white canvas, and the canvas's centre of the
// frame's size is the result.
#pragma once

#include "engine/base/AllocManager.h"
#include "engine/base/BaseCommand.h"
#include "engine/base/BaseData.h"
#include "engine/geometry/CDeformation.h"
#include "engine/base/EngineCheck.h"
#include "engine/base/HDRGeometry.h"
#include "engine/geometry/VPath.h"

#include <algorithm>
#include <cstring>

namespace HDREngine {

// The path arithmetic of the crop, shared by both sample depths.
class CropGeometry
{
public:
    // The integer bounding box of rect turned about its centre.
    static HDRRect<int> getRotateBoundingBox(HDRRect<double> rect, double radians);
    // Affine matrices only; a null or identity matrix changes nothing.
    static bool ContourTransform(SJCONTOUR* contour, double const (*matrix)[3]);
    static bool EdgeTransform(SJEDGE* edge, double const (*matrix)[3]);
    // The box of the contour's edges (after the matrix); curves and arcs are
    // measured by flattening them with the given flatness. False without edges.
    static bool ContourGetBBox(SJCONTOUR const* contour, HDRRect<double>& box, double const (*matrix)[3],
                               double flatness);
};

template <typename T>
class CropCommand;

template <typename T>
class CropCommand<T const> : public BaseCommand<T const>, public CropGeometry
{
public:
    CropCommand(BaseData<T>** result, BaseData<T const>* source, AllocManager<T>* manager)
        : m_ppResultData(result), m_pSourceData(source), m_pAllocManager(manager)
    {
        HDR_ENGINE_CHECK(m_pSourceData, "m_pSourceData");
    }

    bool doImpl() override
    {
        BaseData<T const> const& source = *m_pSourceData;
        const int channels = source.colorCount();
        const HDRRect<double> frame{m_centerX - m_halfWidth, m_centerY - m_halfHeight, m_centerX + m_halfWidth,
                                    m_centerY + m_halfHeight};
        const HDRRect<int> box = getRotateBoundingBox(frame, m_angle * 3.14159265358979323846 / 180.0);
        BaseData<T> scratch;
        scratch.create(std::max(box.width(), 0), std::max(box.height(), 0), channels, true);
        const int left = std::max(box.left, 0);
        const int right = std::min(box.right, source.width());
        if (right > left) {
            for (int y = std::max(box.top, 0); y < std::min(box.bottom, source.height()); ++y)
                std::memcpy(scratch.data() + std::size_t(y - box.top) * std::size_t(scratch.stride()) +
                                std::size_t(left - box.left) * std::size_t(channels),
                            source.data() + std::size_t(y) * std::size_t(source.stride()) +
                                std::size_t(left) * std::size_t(channels),
                            std::size_t(right - left) * std::size_t(channels) * sizeof(T));
        }

        // The turned box; only the frame at its centre is rendered, straight
        // into the result.
        CDeformation<T> deformation;
        deformation.rotate(m_angle);
        const HDRRect<int> canvas = deformation.resultRect(scratch);
        if (canvas.width() == 0 || canvas.height() == 0)
            return false;

        const int width = std::max(2 * m_halfWidth, 0);
        const int height = std::max(2 * m_halfHeight, 0);
        BaseData<T>* result = m_ppResultData ? *m_ppResultData : nullptr;
        if (!result && m_pAllocManager)
            result = m_pAllocManager->alloc(width, height, channels);
        if (!result)
            return false;
        const int x0 = canvas.width() / 2 - width / 2;
        const int y0 = canvas.height() / 2 - height / 2;
        // The canvas holds the turned box, which holds the frame.
        HDR_ENGINE_CHECK(x0 >= 0 && y0 >= 0 && x0 + width <= canvas.width() && y0 + height <= canvas.height(),
                         "frame inside canvas");
        HDR_ENGINE_CHECK(result->width() >= width && result->height() >= height,
                         "resultData->width() >= iWidth && resultData->height() >= iHeight");
        if (width > 0 && height > 0 && !deformation.renderArea(*result, scratch, {x0, y0, x0 + width, y0 + height}))
            return false;
        return true;
    }

    double m_centerX = 0;
    double m_centerY = 0;
    int m_halfWidth = 0;
    int m_halfHeight = 0;
    double m_angle = 0;
    BaseData<T>** m_ppResultData;
    BaseData<T const>* m_pSourceData;
    AllocManager<T>* m_pAllocManager;
};

} // namespace HDREngine
