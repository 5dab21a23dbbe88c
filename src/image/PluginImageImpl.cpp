#include "image/PluginImageImpl.h"

#include "image/BImage.h"

PluginImageImpl::~PluginImageImpl() = default;

unsigned char* PluginImageImpl::data8()
{
    return m_image->data8;
}

unsigned short* PluginImageImpl::data16()
{
    return m_image->data16;
}

int PluginImageImpl::width()
{
    return m_image->width;
}

int PluginImageImpl::height()
{
    return m_image->height;
}

int PluginImageImpl::paddedWidth()
{
    return m_image->width + 2 * m_image->padColumns;
}

int PluginImageImpl::paddedHeight()
{
    return m_image->height + 2 * m_image->padRows;
}

int PluginImageImpl::pad()
{
    return m_image->padColumns;
}

int PluginImageImpl::bytesPerChannel()
{
    return m_image->bytesPerChannel;
}

int PluginImageImpl::numChannels()
{
    return m_image->numChannels;
}

bool PluginImageImpl::planer()
{
    return m_image->planar;
}

int PluginImageImpl::rowBytes()
{
    return int(m_image->rowBytes);
}

int PluginImageImpl::planeBytes()
{
    return int(m_image->stripeImages.first()->planeBytes);
}

int PluginImageImpl::rowWords()
{
    return int(m_image->rowBytes / 2);
}

int PluginImageImpl::planeWords()
{
    return int(m_image->stripeImages.first()->planeBytes / 2);
}

int PluginImageImpl::nextPixel()
{
    return m_image->nextPixel;
}

int PluginImageImpl::nextPixel16()
{
    return m_image->nextPixel16;
}

unsigned char* PluginImageImpl::scanLine(int y)
{
    return m_image->rowTable[y];
}

unsigned short* PluginImageImpl::scanLine16(int y)
{
    return reinterpret_cast<unsigned short*>(m_image->rowTable[y]);
}

float* PluginImageImpl::scanLineF32(int y)
{
    return reinterpret_cast<float*>(m_image->rowTable[y]);
}

bool PluginImageImpl::copy(PluginImage_0* other)
{
    auto* view = dynamic_cast<PluginImageImpl*>(other);
    if (!view)
        return false;
    return m_image->copy(view->m_image);
}
