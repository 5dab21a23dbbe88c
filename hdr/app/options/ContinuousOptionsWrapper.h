// One dab of a clone stroke. The dabs of one stroke share a pair: the whole
// image as it was before the stroke's first dab, and the rectangle the stroke
// has touched so far. The last dab cuts that rectangle out of the before-image
// into its own block, so the whole stroke undoes as one record.
#pragma once

#include "app/options/CloneBrushOptions.h"
#include "app/options/UndoPixelOptionsWrapper.h"
#include "app/images/HDRPixels.h"

#include <QPair>
#include <QRect>
#include <QSharedPointer>

namespace ContinuousOptionsWrapperNS {
enum State : qint32 {
    // No stroke: every wrapper that serves an undo or a redo.
    Idle = 0,
    Pressed = 1,
    Moved = 2,
    Released = 3,
};
}

template <typename Record, typename Pair>
class ContinuousOptionsWrapper;

template <>
class ContinuousOptionsWrapper<UndoPixelOptionsWrapper<CloneBrushOptions>, QPair<HDRPixels, QRect> >
{
public:
    typedef UndoPixelOptionsWrapper<CloneBrushOptions> Record;
    typedef QPair<HDRPixels, QRect> Pair;

    ContinuousOptionsWrapper() = default;
    explicit ContinuousOptionsWrapper(Record const& record) : m_record(record) {}

    ContinuousOptionsWrapperNS::State state() const { return m_state; }
    // Pressed starts a new stroke: a fresh pair replaces any former one.
    void setState(ContinuousOptionsWrapperNS::State state)
    {
        if (state == ContinuousOptionsWrapperNS::Pressed)
            m_stroke = QSharedPointer<Pair>::create(HDRPixels(), QRect());
        m_state = state;
    }
    // Back to no stroke; lets go of the stroke's before-image.
    void clear()
    {
        m_state = ContinuousOptionsWrapperNS::Idle;
        m_record = Record();
        m_stroke.reset();
    }

    Record const& record() const { return m_record; }
    Record& record() { return m_record; }
    void setRecord(Record const& record) { m_record = record; }

    // Null while no stroke is under way.
    QSharedPointer<Pair> const& stroke() const { return m_stroke; }

private:
    ContinuousOptionsWrapperNS::State m_state = ContinuousOptionsWrapperNS::Idle;
    Record m_record;
    QSharedPointer<Pair> m_stroke;
};

typedef ContinuousOptionsWrapper<UndoPixelOptionsWrapper<CloneBrushOptions>, QPair<HDRPixels, QRect> >
    CloneBrushStrokeWrapper;
