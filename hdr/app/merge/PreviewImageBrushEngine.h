// Keeps the brush records of all sources of a merge and paints the user's
// strokes into them. GUI thread only.
#pragma once

#include "app/images/PreviewBrushData.h"

#include <QList>
#include <QPoint>
#include <QVector>

class PreviewImageBrushEngine
{
public:
    enum BrushMode {
        BrushIn = 0,
        BrushOut = 1,
        Erase = 2,
    };

    PreviewImageBrushEngine();
    virtual ~PreviewImageBrushEngine();
    PreviewImageBrushEngine(PreviewImageBrushEngine const&) = delete;
    PreviewImageBrushEngine& operator=(PreviewImageBrushEngine const&) = delete;

    // Paints one stroke (points in image pixels) into the record at `index`.
    // Throws InvalidArgumentException "primary index out of range" or
    // "brush size out of range" (1 … 1024; above 600 paints with 600).
    virtual void updateBrushData(int index, QVector<QPoint> const& points, BrushMode mode, int size);

    // Throws InvalidArgumentException "data set is empty"; resets first when
    // records are held.
    void setBrushDataSet(QList<PreviewBrushData> const& records);
    QList<PreviewBrushData> brushDataSet() const;
    // As after construction: no records, a fresh stroke state.
    void reset();

    struct PrivateData;

private:
    PrivateData* m_d;
};
