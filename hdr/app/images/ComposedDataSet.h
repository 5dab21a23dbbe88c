// The result of a compose: the radiance map (3 channels) and the base layer
// (1 channel), shared by reference-counted copies and deleted with the last.
#pragma once

#include "engine/kernels/ComposeData.h"

#include <QSharedPointer>

class ComposedDataSetAccessor;

class ComposedDataSet
{
public:
    struct PrivateData
    {
        PrivateData(HDREngine::ComposeData<float>* radiance, HDREngine::ComposeData<float>* base)
            : m_radiance(radiance), m_base(base)
        {
        }
        ~PrivateData()
        {
            delete m_radiance;
            delete m_base;
        }
        PrivateData(PrivateData const&) = delete;
        PrivateData& operator=(PrivateData const&) = delete;

        HDREngine::ComposeData<float>* m_radiance;
        HDREngine::ComposeData<float>* m_base;
    };

    ComposedDataSet() = default;

    bool isValid() const { return m_data && m_data->m_radiance && m_data->m_base; }
    PrivateData* data() const { return m_data.data(); }

private:
    friend class ComposedDataSetAccessor;
    QSharedPointer<PrivateData> m_data;
};

class ComposedDataSetAccessor
{
public:
    // Takes ownership of both.
    static ComposedDataSet makeDataSet(HDREngine::ComposeData<float>* radiance, HDREngine::ComposeData<float>* base)
    {
        ComposedDataSet set;
        set.m_data.reset(new ComposedDataSet::PrivateData(radiance, base));
        return set;
    }
};
