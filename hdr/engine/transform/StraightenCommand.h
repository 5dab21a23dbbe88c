// Turns a picture so that a drawn line becomes level or upright, optionally
// trimmed to the largest upright rectangle without uncovered corners.
#pragma once

#include "engine/base/AllocManager.h"
#include "engine/base/BaseCommand.h"
#include "engine/base/BaseData.h"
#include "engine/geometry/CDeformation.h"
#include "engine/base/EngineCheck.h"
#include "engine/base/EngineDebug.h"
#include "engine/base/HDRGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace HDREngine {

enum EROTATEMODE { keRotateAuto = 0, keRotateMakeVertical = 1, keRotateMakeHorizontal = 2 };

// The angle and crop arithmetic, shared by both sample depths.
class StraightenGeometry
{
public:
    // The turn θ in degrees (0 … 360 − 1e-6) that makes the line level or
    // upright as the mode asks.
    static double calculateAngle(HDRPoint<double> p1, HDRPoint<double> p2, EROTATEMODE mode);
    // The largest upright rectangle inside a W × H source turned by θ,
    // placed in the turned canvas; false when none.
    static bool calculateCropRectangle(HDRRect<int> rect, double angle, HDRRect<int>& out);
    // θ brought into 0 … 359.99.
    static double normalizedAngle(double angle);
};

template <typename T>
class StraightenCommand;

template <typename T>
class StraightenCommand<T const> : public BaseCommand<T const>, public StraightenGeometry
{
public:
    StraightenCommand(BaseData<T>** result, BaseData<T const>* source, AllocManager<T>* manager)
        : m_ppResultData(result), m_pSourceData(source), m_pAllocManager(manager)
    {
        HDR_ENGINE_CHECK(m_pSourceData, "m_pSourceData");
    }

    bool doImpl() override
    {
        const double theta = normalizedAngle(calculateAngle(m_firstPoint, m_secondPoint, m_mode));
        engineDebug("Angle:" + std::to_string(-theta));
        CDeformation<T> deformation;
        deformation.setBackground(0xFFFFFF);
        deformation.rotate(-theta);
        // The turned canvas, white where no source pixel lands; only the
        // part kept is rendered, straight into the result.
        const HDRRect<int> canvas = deformation.resultRect(*m_pSourceData);
        if (canvas.width() == 0 || canvas.height() == 0)
            return false;
        HDRRect<int> area{0, 0, canvas.width(), canvas.height()};
        if (m_crop) {
            if (!calculateCropRectangle({0, 0, m_pSourceData->width(), m_pSourceData->height()}, theta, area))
                area = {0, 0, 0, 0};
            area.left = std::max(area.left, 0);
            area.top = std::max(area.top, 0);
            area.right = std::min(area.right, canvas.width());
            area.bottom = std::min(area.bottom, canvas.height());
        }
        const int width = std::max(area.right - area.left, 0);
        const int height = std::max(area.bottom - area.top, 0);
        BaseData<T>* result = m_ppResultData ? *m_ppResultData : nullptr;
        if (!result && m_pAllocManager)
            result = m_pAllocManager->alloc(width, height, m_pSourceData->colorCount());
        if (!result)
            return false;
        HDR_ENGINE_CHECK(result->width() >= width && result->height() >= height,
                         "resultData->width() >= iWidth && resultData->height() >= iHeight");
        if (width > 0 && height > 0 && !deformation.renderArea(*result, *m_pSourceData, area))
            return false;
        return true;
    }

    BaseData<T>** m_ppResultData;
    BaseData<T const>* m_pSourceData;
    AllocManager<T>* m_pAllocManager;
    HDRPoint<double> m_firstPoint{0, 0};
    HDRPoint<double> m_secondPoint{0, 0};
    EROTATEMODE m_mode = keRotateAuto;
    bool m_crop = false;
};

} // namespace HDREngine
