// The plug-in view of one pipe image: plug-ins read and write a tile's pixels
// through it and never see the host's image class.
//
// This is a binary interface shared with plug-in libraries: the order of the
// virtual operations and their signatures must not change.
#pragma once

class PluginImage_0
{
public:
    virtual ~PluginImage_0() {}

    // The first sample of the padded memory (the top-left pad pixel), not
    // the visible origin.
    virtual unsigned char* data8() = 0;
    virtual unsigned short* data16() = 0;
    virtual int width() = 0;
    virtual int height() = 0;
    virtual int paddedWidth() = 0;
    virtual int paddedHeight() = 0;
    virtual int pad() = 0;
    virtual int bytesPerChannel() = 0;
    virtual int numChannels() = 0;
    // Whether each channel has its own plane.
    virtual bool planer() = 0;
    virtual int rowBytes() = 0;
    virtual int planeBytes() = 0;
    virtual int rowWords() = 0;
    virtual int planeWords() = 0;
    // Samples from one pixel to the next in a row.
    virtual int nextPixel() = 0;
    virtual int nextPixel16() = 0;
    // Visible pixel 0 of row y, channel 0; y may be height() (the last row).
    virtual unsigned char* scanLine(int y) = 0;
    virtual unsigned short* scanLine16(int y) = 0;
    virtual float* scanLineF32(int y) = 0;
    // Copies another image of the host into this one; false when that fails
    // or `other` is not an image of the host.
    virtual bool copy(PluginImage_0* other) = 0;
};
