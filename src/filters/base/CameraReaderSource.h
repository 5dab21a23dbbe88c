// What the colour stages need of the pipe settings' camera-reader asset: the
// reader of the image master, null when none could be made. The asset that
// holds the reader implements it.
#pragma once

class CameraReader;
class PipeSettings;

class CameraReaderSource
{
public:
    virtual ~CameraReaderSource() = default;
    virtual CameraReader* cameraReader() const = 0;

    // The reader behind the pipe settings' camera-reader asset, or null.
    static CameraReader* of(const PipeSettings& pipe);
};
