#include "engine/commands/StackImageCommand.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace HDREngine {

StackImageCommand<unsigned char const>::StackImageCommand(BaseData<unsigned char>* result) : m_result(result) {}

StackImageCommand<unsigned char const>::~StackImageCommand() = default;

void StackImageCommand<unsigned char const>::addHandlerData(BaseData<unsigned char const>* data)
{
    BaseCommand<unsigned char const>::addHandlerData(data);
}

bool StackImageCommand<unsigned char const>::doImpl()
{
    if (!m_result || m_result->colorCount() != 3 || imageList().empty())
        return false;
    const int width = m_result->width();
    const int height = m_result->height();
    std::vector<StackImageInput const*> inputs;
    for (BaseData<unsigned char const>* data : imageList()) {
        const auto* input = static_cast<StackImageInput const*>(data);
        // Every input is read at the result's size: a smaller one would be
        // read past its end.
        if (!input || input->width() != width || input->height() != height || input->colorCount() != 3)
            return false;
        BaseData<unsigned char> const* mask = input->removeMask();
        if (mask && (mask->width() != width || mask->height() != height || mask->colorCount() != 1))
            return false;
        inputs.push_back(input);
    }
    if (!reportProgress(0))
        return false;
    std::vector<std::uint32_t> sums(std::size_t(width) * 4);
    for (int y = 0; y < height; ++y) {
        std::fill(sums.begin(), sums.end(), 0u);
        for (StackImageInput const* input : inputs) {
            const unsigned char* pixel = input->data() + std::size_t(input->stride()) * std::size_t(y);
            BaseData<unsigned char> const* mask = input->removeMask();
            const unsigned char* maskRow = mask ? mask->data() + std::size_t(mask->stride()) * std::size_t(y) : nullptr;
            std::uint32_t* sum = sums.data();
            for (int x = 0; x < width; ++x, pixel += 3, sum += 4) {
                const std::uint32_t weight = 255u - (maskRow ? maskRow[x] : 0u);
                sum[0] += weight * pixel[0];
                sum[1] += weight * pixel[1];
                sum[2] += weight * pixel[2];
                sum[3] += weight;
            }
        }
        unsigned char* out = m_result->data() + std::size_t(m_result->stride()) * std::size_t(y);
        const std::uint32_t* sum = sums.data();
        for (int x = 0; x < width; ++x, out += 3, sum += 4) {
            if (sum[3] == 0) {
                out[0] = out[1] = out[2] = 0;
                continue;
            }
            out[0] = static_cast<unsigned char>(sum[0] / sum[3]);
            out[1] = static_cast<unsigned char>(sum[1] / sum[3]);
            out[2] = static_cast<unsigned char>(sum[2] / sum[3]);
        }
    }
    return reportProgress(100);
}

} // namespace HDREngine
