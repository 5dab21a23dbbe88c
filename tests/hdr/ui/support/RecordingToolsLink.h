// A workflow link that keeps every record a tool controller hands it, in
// order, with the name of the slot it came through; optionally passing each
// on to a real link behind it.
#pragma once

#include "app/controllers/finetune/FineTuneAdjustmentController.h"

#include <QString>
#include <QVariant>

#include <vector>

namespace uitest {

class RecordingToolsLink : public FineTuneToolsAdjustmentController
{
public:
    explicit RecordingToolsLink(FineTuneToolsAdjustmentController* next = nullptr) : m_next(next) {}

    struct Call
    {
        QString slot;
        QVariant record;
    };
    std::vector<Call> calls;

    template <typename Record>
    Record last() const
    {
        return calls.back().record.value<Record>();
    }
    template <typename Record>
    Record at(size_t i) const
    {
        return calls.at(i).record.value<Record>();
    }

    void asyncQueueThinifyAdjustment(UndoPixelOptionsWrapper<ThinifyOptions> const& o) override
    {
        keep("thinify", o);
        if (m_next)
            m_next->asyncQueueThinifyAdjustment(o);
    }
    void asyncQueueBlemishAdjustment(UndoPixelOptionsWrapper<BlemishFixerOptions> const& o) override
    {
        keep("blemish", o);
        if (m_next)
            m_next->asyncQueueBlemishAdjustment(o);
    }
    void asyncQueueToothAdjustment(UndoPixelOptionsWrapper<ToothbrushOptions> const& o) override
    {
        keep("tooth", o);
        if (m_next)
            m_next->asyncQueueToothAdjustment(o);
    }
    void asyncQueueEyeDropAdjustment(UndoPixelOptionsWrapper<EyeDropOptions> const& o) override
    {
        keep("eyeDrop", o);
        if (m_next)
            m_next->asyncQueueEyeDropAdjustment(o);
    }
    void asyncQueueCropping(UndoPixelOptionsWrapper<CropOptions> const& o) override
    {
        keep("crop", o);
        if (m_next)
            m_next->asyncQueueCropping(o);
    }
    void asyncQueueRedEyeAdjustment(UndoPixelOptionsWrapper<RedEyeOptions> const& o) override
    {
        keep("redEye", o);
        if (m_next)
            m_next->asyncQueueRedEyeAdjustment(o);
    }
    void asyncQueueStraighten(UndoPixelOptionsWrapper<StraightenOptions> const& o) override
    {
        keep("straighten", o);
        if (m_next)
            m_next->asyncQueueStraighten(o);
    }
    void appyCloneBrushAdjustment(CloneBrushStrokeWrapper const& o) override
    {
        keep("clone", o);
        if (m_next)
            m_next->appyCloneBrushAdjustment(o);
    }
    void appySuntanBrushAdjustment(UndoPixelOptionsWrapper<SuntanBrushOptions> const& o) override
    {
        keep("suntan", o);
        if (m_next)
            m_next->appySuntanBrushAdjustment(o);
    }

private:
    template <typename Record>
    void keep(const char* slot, Record const& record)
    {
        calls.push_back({QString::fromLatin1(slot), QVariant::fromValue(record)});
    }

    FineTuneToolsAdjustmentController* m_next;
};

} // namespace uitest

Q_DECLARE_METATYPE(UndoPixelOptionsWrapper<ThinifyOptions>)
Q_DECLARE_METATYPE(UndoPixelOptionsWrapper<BlemishFixerOptions>)
Q_DECLARE_METATYPE(UndoPixelOptionsWrapper<ToothbrushOptions>)
Q_DECLARE_METATYPE(UndoPixelOptionsWrapper<EyeDropOptions>)
Q_DECLARE_METATYPE(UndoPixelOptionsWrapper<CropOptions>)
Q_DECLARE_METATYPE(UndoPixelOptionsWrapper<RedEyeOptions>)
Q_DECLARE_METATYPE(UndoPixelOptionsWrapper<StraightenOptions>)
Q_DECLARE_METATYPE(UndoPixelOptionsWrapper<SuntanBrushOptions>)
Q_DECLARE_METATYPE(CloneBrushStrokeWrapper)
