// Gives a command its result buffer inside a target image: the image is
// reallocated to the size asked for and the buffer record borrows its pixels,
// so nothing is copied out of the command.
#pragma once

#include "app/base/HDRException.h"
#include "app/images/HDRImage.h"
#include "engine/base/AllocManager.h"
#include "engine/base/BaseData.h"

#include <QString>

template <typename T>
class HDRImageAllocManager : public HDREngine::HDRAllocManager<T>
{
public:
    explicit HDRImageAllocManager(HDRImage* target = nullptr) : m_target(target) {}

    void setTarget(HDRImage* target) { m_target = target; }
    HDRImage* target() const { return m_target; }

    // InvalidArgumentException "invalid width or height to be allocated" for
    // a size below 1, OutOfMemoryException when the memory runs out.
    HDREngine::BaseData<T>* alloc(int width, int height, int colorCount) override
    {
        if (!m_target)
            throw LogicException(QStringLiteral("null alloc image"));
        this->replaceBuffer(nullptr);
        m_target->realloc(width, height, sizeof(T) == 2 ? Format16Bit : Format8Bit);
        auto* buffer = new HDREngine::BaseData<T>(reinterpret_cast<T*>(m_target->bits()), m_target->width(),
                                                   m_target->height(), colorCount, false);
        this->replaceBuffer(buffer);
        return buffer;
    }

private:
    HDRImage* m_target;
};
