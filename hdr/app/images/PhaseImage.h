// An image together with the workflow phase that produced it.
#pragma once

#include "app/images/HDRImage.h"

#include <QMetaType>

class PhaseImage
{
public:
    PhaseImage(HDRImage const& image, unsigned int phase) : m_phase(phase), m_image(image) {}
    PhaseImage(PhaseImage const&) = default;
    PhaseImage& operator=(PhaseImage const&) = default;
    virtual ~PhaseImage() = default;

    unsigned int phase() const { return m_phase; }
    HDRImage const& image() const { return m_image; }

private:
    unsigned int m_phase;
    HDRImage m_image;
};

// Tasks hand their phase images over in a QVariant; the receiver owns them.
Q_DECLARE_METATYPE(PhaseImage*)
