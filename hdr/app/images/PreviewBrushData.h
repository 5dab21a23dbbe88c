// One source's brush record: its add- and remove-section masks, shared by
// every handle without copy on write, so a stroke painted through one handle
// shows in all of them. Snapshots for the merge are taken with
// acquireImageMasks(), which copies.
#pragma once

#include "app/images/ImageMasks.h"
#include "engine/kernels/PaintBrushData.h"

#include <QList>
#include <QMetaType>
#include <QSharedPointer>
#include <QSize>

struct PreviewBrushPrivateData
{
    explicit PreviewBrushPrivateData(QSize const& size) : m_data(size.width(), size.height()) {}
    PreviewBrushPrivateData(int width, int height, HDREngine::BaseData<unsigned char> const* removeMask)
        : m_data(width, height, removeMask)
    {
    }

    HDREngine::PaintBrushData m_data;
};

class PreviewBrushData
{
public:
    PreviewBrushData() = default;
    explicit PreviewBrushData(QSize const& size);
    explicit PreviewBrushData(QSharedPointer<PreviewBrushPrivateData> const& data);

    bool isNull() const { return !m_d; }
    QSize size() const;
    // Null for a null handle.
    HDREngine::PaintBrushData* data() const { return m_d ? &m_d->m_data : nullptr; }
    HDREngine::BaseData<unsigned char>* addSectionMask() const;
    HDREngine::BaseData<unsigned char>* removeSectionMask() const;

    // Deep copies: add section first, remove section second.
    ImageMasks acquireImageMasks() const;

    bool operator==(PreviewBrushData const& other) const { return m_d == other.m_d; }

private:
    QSharedPointer<PreviewBrushPrivateData> m_d;
};

Q_DECLARE_METATYPE(PreviewBrushData)
Q_DECLARE_METATYPE(QList<PreviewBrushData>)

// Registers "QList<PreviewBrushData>" (once); part of registerHDRTypes().
int registerPreviewBrushDataList();
