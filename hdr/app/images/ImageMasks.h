// A snapshot of the ghost masks painted for one source: where it was brushed
// in (add) and where it is to be left out (remove); one channel, the size of
// the sources, values 0 (untouched) to 255 (fully set).
#pragma once

#include "engine/base/BaseData.h"

#include <QSharedPointer>

struct ImageMasksData
{
    HDREngine::BaseData<unsigned char> m_addSection;
    HDREngine::BaseData<unsigned char> m_removeSection;
};

class ImageMasks : public QSharedPointer<ImageMasksData>
{
public:
    ImageMasks() = default;
    explicit ImageMasks(ImageMasksData* data) : QSharedPointer<ImageMasksData>(data) {}
};
