// The alignment command: runs alignment by edges (method 0) or by features
// (any other method) over its working frames, which are warped in place, and
// copies each frame's part inside the common crop rectangle into a block of
// its own when auto crop is asked for.
#pragma once

#include "engine/align/AlignByEdge.h"
#include "engine/align/AlignByFeature.h"
#include "engine/align/AlignData.h"
#include "engine/base/BaseCommand.h"
#include "engine/base/HDRGeometry.h"

#include <algorithm>
#include <vector>

namespace HDREngine {

template <typename T>
class AlignCommand : public BaseCommand<T>
{
public:
    AlignCommand() = default;

    void setMethod(int method) { m_method = method; }
    int method() const { return m_method; }
    void setAutoCrop(bool autoCrop) { m_autoCrop = autoCrop; }
    bool autoCrop() const { return m_autoCrop; }
    HDRRect<int> const& cropRect() const { return m_cropRect; }

    bool doImpl() override
    {
        if (m_method == 0)
            return run(AlignByEdge<T>(this->imageList(), m_autoCrop));
        if (m_method == 1)
            return run(AlignByFeature<T>(this->imageList(), m_autoCrop));
        return false;
    }

    // The frames cut to the crop rectangle, one block per frame from the
    // manager; without auto crop or manager, the working frames themselves.
    std::vector<BaseData<T>*> cropImages(AllocManager<T>* manager) const
    {
        if (!m_autoCrop || !manager)
            return this->imageList();
        const int w = std::max(0, m_cropRect.right - m_cropRect.left);
        const int h = std::max(0, m_cropRect.bottom - m_cropRect.top);
        std::vector<BaseData<T>*> blocks;
        for (BaseData<T>* frame : this->imageList()) {
            BaseData<T>* block = manager->alloc(w, h, frame->colorCount());
            const int channels = frame->colorCount();
            for (int y = m_cropRect.top; y < m_cropRect.bottom; ++y)
                std::copy_n(frame->data() + std::ptrdiff_t(y) * frame->stride() + std::ptrdiff_t(m_cropRect.left) * channels,
                            std::ptrdiff_t(w) * channels,
                            block->data() + std::ptrdiff_t(y - m_cropRect.top) * block->stride());
            blocks.push_back(block);
        }
        return blocks;
    }

private:
    template <typename Aligner>
    bool run(Aligner&& aligner)
    {
        aligner.setEvent(this->m_event);
        const bool done = aligner();
        if (done && m_autoCrop)
            m_cropRect = aligner.cropRect();
        return done;
    }

    int m_method = 0;
    HDRRect<int> m_cropRect{0, 0, 0, 0};
    bool m_autoCrop = false;
};

} // namespace HDREngine
