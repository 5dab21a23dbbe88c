// Saves an HDRImage: an uncompressed RGB TIFF of 8 or 16 bits per sample
// written by hand, or any format Qt writes for the file name's extension.
// The pixels written are always the 8-bit preview of the image.
//
// The result appears only whole: everything is written to a temporary file
// in the target's folder that replaces the target when every write
// succeeded; a failed or cancelled write leaves no file and an existing
// target untouched (IOException "write failed").
#pragma once

#include "app/images/CancellableFile.h"
#include "app/images/HDRImage.h"

class HDRImageWriter
{
public:
    HDRImageWriter() = default;

    void setQuality(int quality) { m_quality = quality; }
    int quality() const { return m_quality; }
    void setBps(int bps) { m_bps = bps; }
    int bps() const { return m_bps; }

    void write(HDRImage const& image, CancellableFile* file);
    void writeTiff(HDRImage const& image, CancellableFile* file);
    void writeUseQt(HDRImage const& image, CancellableFile* file);
    // Appends one 12-byte entry to a directory of 16-bit words whose first
    // word counts the entries.
    void deSet(unsigned short* directory, unsigned short tag, unsigned short type, int count, int value) const;

private:
    int m_quality = -1;
    int m_bps = 8;
};
