// A tool's options together with the pixels its change overwrote and where
// they sat: the history record of a retouch or geometry edit. Controllers
// make it with an empty block; the do step of the task fills it. Copies share
// the block, so the exchange that undoes one copy's change shows in all.
#pragma once

#include "app/images/HDRPixels.h"

#include <QPoint>

template <typename Options>
class UndoPixelOptionsWrapper
{
public:
    UndoPixelOptionsWrapper() = default;
    explicit UndoPixelOptionsWrapper(Options const& options, HDRPixels const& pixels = HDRPixels(),
                                     QPoint const& origin = QPoint())
        : m_options(options), m_pixels(pixels), m_origin(origin)
    {
    }

    Options const& options() const { return m_options; }
    Options& options() { return m_options; }
    void setOptions(Options const& options) { m_options = options; }

    HDRPixels const& pixels() const { return m_pixels; }
    HDRPixels& pixels() { return m_pixels; }
    void setPixels(HDRPixels const& pixels) { m_pixels = pixels; }

    // The image position (column, row) of the block's first pixel.
    QPoint const& origin() const { return m_origin; }
    void setOrigin(QPoint const& origin) { m_origin = origin; }

private:
    Options m_options;
    HDRPixels m_pixels;
    QPoint m_origin;
};
