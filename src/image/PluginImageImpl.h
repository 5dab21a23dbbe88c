// The host's implementation of the plug-in image view: a thin view on one
// BImage, which creates it with itself and deletes it with itself.
#pragma once

#include "plugins/api/PluginImage_0.h"

class BImage;

class PluginImageImpl : public PluginImage_0
{
public:
    explicit PluginImageImpl(BImage* image) : m_image(image) {}
    ~PluginImageImpl() override;

    unsigned char* data8() override;
    unsigned short* data16() override;
    int width() override;
    int height() override;
    int paddedWidth() override;
    int paddedHeight() override;
    int pad() override;
    int bytesPerChannel() override;
    int numChannels() override;
    bool planer() override;
    int rowBytes() override;
    int planeBytes() override;
    int rowWords() override;
    int planeWords() override;
    int nextPixel() override;
    int nextPixel16() override;
    unsigned char* scanLine(int y) override;
    unsigned short* scanLine16(int y) override;
    float* scanLineF32(int y) override;
    bool copy(PluginImage_0* other) override;

    BImage* image() const { return m_image; }

private:
    BImage* m_image;
};
