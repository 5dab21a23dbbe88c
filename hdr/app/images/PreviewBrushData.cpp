#include "app/images/PreviewBrushData.h"

PreviewBrushData::PreviewBrushData(QSize const& size) : m_d(new PreviewBrushPrivateData(size)) {}

PreviewBrushData::PreviewBrushData(QSharedPointer<PreviewBrushPrivateData> const& data) : m_d(data) {}

QSize PreviewBrushData::size() const
{
    return m_d ? QSize(m_d->m_data.width(), m_d->m_data.height()) : QSize();
}

HDREngine::BaseData<unsigned char>* PreviewBrushData::addSectionMask() const
{
    return m_d ? m_d->m_data.addSectionMask() : nullptr;
}

HDREngine::BaseData<unsigned char>* PreviewBrushData::removeSectionMask() const
{
    return m_d ? m_d->m_data.removeSectionMask() : nullptr;
}

ImageMasks PreviewBrushData::acquireImageMasks() const
{
    ImageMasks masks(new ImageMasksData);
    if (m_d) {
        masks->m_addSection.copy(m_d->m_data.addSectionMask(), true);
        masks->m_removeSection.copy(m_d->m_data.removeSectionMask(), true);
    }
    return masks;
}

int registerPreviewBrushDataList()
{
    static const int type = qRegisterMetaType<QList<PreviewBrushData>>("QList<PreviewBrushData>");
    return type;
}
