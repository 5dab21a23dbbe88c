// Creates a command of a new result geometry: the source's pixels wrapped
// read-only, no result data, and the trait itself as the allocation manager
// that reallocates the result image when the command knows its size.
#pragma once

#include "app/base/HDRException.h"
#include "app/images/HDRImage.h"
#include "app/run/HDRImageAllocManager.h"
#include "engine/base/BaseData.h"

#include <QString>

#include <memory>

template <typename T, typename Command>
class AllocManagerCommandAllocateTrait : public HDRImageAllocManager<T>
{
public:
    Command* allocate(HDRImage const& source, HDRImage& result)
    {
        // A copy made before another sharer's realloc cannot be wrapped.
        if (!source.geometryFitsBuffer())
            throw InvalidArgumentException(QStringLiteral("image geometry exceeds its pixel buffer"));
        m_sourceData = std::make_unique<HDREngine::BaseData<T const>>(
            reinterpret_cast<T const*>(source.constBits()), source.width(), source.height(), 3);
        this->setTarget(&result);
        return new Command(nullptr, m_sourceData.get(), this);
    }

    HDREngine::BaseData<T const>* sourceData() const { return m_sourceData.get(); }

private:
    std::unique_ptr<HDREngine::BaseData<T const>> m_sourceData;
};
