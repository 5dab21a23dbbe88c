// A camera profile made from the raw file's own camera matrix (the
// XYZ-to-camera matrix of the reader, under D65) for cameras without a
// built-in profile: a gamma-1 RGB matrix profile in which camera (1, 1, 1)
// is white. It is written once per camera model into the user folder's
// "Generated Profiles" and loaded from there afterwards.
#pragma once

#include <QString>

class CameraReader;

class CameraMatrixProfile
{
public:
    // The profile file of the reader's camera, written when missing; empty
    // when the reader has no usable 3×3 matrix or no model name, or the file
    // cannot be written.
    static QString pathFor(CameraReader* reader);
    // The file name for a camera model: letters, digits, spaces, '-', '_'
    // and '.' kept, anything else '_', never starting with '.'; empty for an
    // empty model.
    static QString fileNameFor(const QString& model);
    // Writes the profile of an XYZ-to-camera matrix (row-major, 9 values).
    static bool write(const QString& path, const float xyzToCamera[9]);
};
