#include "engine/retouch/PaintBrushCommand.h"

#include "engine/base/DataRowIterator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace HDREngine {

PaintBrushCommand::PaintBrushCommand()
{
    setBurshSize(200);
}

PaintBrushCommand::~PaintBrushCommand() = default;

void PaintBrushCommand::setBaseDataIndex(int index)
{
    HDR_ENGINE_CHECK(index < (int)imageList().size(),
                     "\"Out of image data list range\" && index < (int)BaseCommand<BYTE>::imageList().size()");
    m_dataIndex = index;
}

void PaintBrushCommand::setBurshSize(int size)
{
    size = std::clamp(size, 1, int(MaxBrushSize));
    // Profile and map depend on the size alone: each stroke sets the size
    // again, and refilling 600 × 600 entries would cost more than its dabs.
    if (size == m_nBrushSize)
        return;
    m_nBrushSize = size;
    createBrushCache(size);
    m_opacityMap.assign(std::size_t(size) * std::size_t(size), 0);
    createOpacityMap();
}

void PaintBrushCommand::createBrushCache(int size)
{
    std::fill(std::begin(m_brushCache), std::end(m_brushCache), 0);
    const int h = size / 2;
    // Single precision throughout: the profile's rounding at its edge depends on it.
    const float r = float(size) * 0.5f;
    if (size >= 2) {
        const int k = size < 4 ? 1 : h;
        for (int i = 0; i < k; ++i) {
            const float x = std::fabs(float(i) + 0.5f - r) / r;
            if (x < 0.7f) {
                m_brushCache[i] = 255;
            } else if (x > 1.0f) {
                m_brushCache[i] = 0;
            } else {
                const float v = (1.0f - x) / 0.3f * 255.0f + 0.5f;
                m_brushCache[i] = static_cast<unsigned char>(int(v));
            }
        }
    }
    m_brushCache[h] = 255;
}

void PaintBrushCommand::createOpacityMap()
{
    const int size = m_nBrushSize;
    const int h = size / 2;
    for (int i = 0; i < size; ++i)
        for (int j = 0; j < size; ++j) {
            const float squared = float(i * i + j * j);
            const int d = int(std::floor(std::sqrt(double(squared))));
            m_opacityMap[std::size_t(i) * std::size_t(size) + std::size_t(j)] = d > h ? 0 : m_brushCache[h - d];
        }
}

bool PaintBrushCommand::doImpl()
{
    HDR_ENGINE_CHECK(m_pointList.size() != 0, "\"Point List is 0\" && m_pointList.size() != 0");
    HDR_ENGINE_CHECK(m_nBrushSize > 0, "\"Brush size is less than 0\" && m_nBrushSize > 0");
    HDR_ENGINE_CHECK(m_dataIndex >= 0 && m_dataIndex < int(imageList().size()),
                     "\"Out of image data list range\" && index < (int)BaseCommand<BYTE>::imageList().size()");
    m_lastPoint = m_pointList.front();
    m_current = record(std::size_t(m_dataIndex));
    paintBrushToPoint(m_pointList.front(), true);
    for (std::size_t i = 1; i < m_pointList.size(); ++i)
        paintBrushToPoint(m_pointList[i], false);
    return true;
}

void PaintBrushCommand::paintBrushToPoint(HDRPoint<double> const& point, bool first)
{
    const int step = std::max(1, m_nBrushSize / 10);
    const double dx = point.x - m_lastPoint.x;
    const double dy = point.y - m_lastPoint.y;
    const float dist = float(std::sqrt(dx * dx + dy * dy));
    HDRPoint<double> unit{0, 0};
    if (!(dist < 0.0001f))
        unit = HDRPoint<double>{dx / dist, dy / dist};
    float acc = m_carried + dist;
    HDRPoint<double> p = m_lastPoint;
    if (first || acc > float(step)) {
        do {
            p.x += unit.x * step;
            p.y += unit.y * step;
            acc -= float(step);
            stampDab(p);
        } while (acc > float(step));
    }
    if (!first) {
        m_carried = acc;
        m_lastPoint = point;
    }
}

void PaintBrushCommand::stampDab(HDRPoint<double> const& p)
{
    PaintBrushData* current = m_current;
    switch (m_paintMode) {
    case PaintMode::BrushIn:
        for (std::size_t k = 0; k < imageList().size(); ++k) {
            PaintBrushData* source = record(k);
            if (source == current) {
                paintOneBrushToPoint(p, source->removeSectionMask(), true, true);
                paintOneBrushToPoint(p, source->addSectionMask(), false, false);
            } else {
                paintOneBrushToPoint(p, source->addSectionMask(), true, true);
                paintOneBrushToPoint(p, source->removeSectionMask(), false, false);
            }
        }
        break;
    case PaintMode::BrushOut:
        paintOneBrushToPoint(p, current->addSectionMask(), true, true);
        paintOneBrushToPoint(p, current->removeSectionMask(), false, false);
        break;
    case PaintMode::Erase:
        paintOneBrushToPoint(p, current->removeSectionMask(), true, false);
        paintOneBrushToPoint(p, current->addSectionMask(), true, false);
        break;
    }
}

void PaintBrushCommand::paintOneBrushToPoint(HDRPoint<double> const& point, BaseData<unsigned char>* mask, bool erase,
                                             bool coreOnly)
{
    const int x = int(point.x);
    const int y = int(point.y);
    const int h = m_nBrushSize / 2;
    const int firstColumn = std::max(x - h, 0);
    const int endColumn = std::min(x + h, mask->width() - 1);
    const int firstRow = std::max(y - h, 0);
    const int endRow = std::min(y + h, mask->height() - 1);
    if (firstColumn >= endColumn || firstRow >= endRow)
        return;
    // Erasing the current source's add section to 0 also frees every source's
    // remove section there: a pixel brushed in is used again once unbrushed.
    const bool clearsRemoves = erase && m_current && mask == m_current->addSectionMask();
    const unsigned char skipBelow = coreOnly ? 255 : 1;  // opacities that leave a pixel alone
    for (int row = firstRow; row < endRow; ++row) {
        unsigned char* line = DataRowIterator<unsigned char>(*mask, row, 0).checkedSpan(endColumn);
        unsigned char const* opacities = &m_opacityMap[std::size_t(std::abs(row - y)) * std::size_t(m_nBrushSize)];
        for (int column = firstColumn; column < endColumn; ++column) {
            const int m = line[column];
            // Nothing to erase below 0 nor to add above 255.
            if (erase ? m == 0 : m == 255)
                continue;
            const int o = opacities[std::abs(column - x)];
            if (o < skipBelow)
                continue;
            if (erase) {
                const int value = std::max(m - o, 0);
                line[column] = static_cast<unsigned char>(value);
                if (clearsRemoves && value == 0)
                    for (BaseData<unsigned char>* data : imageList()) {
                        BaseData<unsigned char>* remove = static_cast<PaintBrushData*>(data)->removeSectionMask();
                        DataRowIterator<unsigned char>(*remove, row, column)[0] = 0;
                    }
            } else {
                line[column] = static_cast<unsigned char>(std::min(255, m + std::max(o - m, 0) * o / 255));
            }
        }
    }
}

} // namespace HDREngine
