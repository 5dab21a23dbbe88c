// Saves the merge's radiance map, with its base layer, as a Radiance ".hdr"
// file. The engine has no state; a failed or cancelled save leaves any
// existing file of that name as it was.
#pragma once

#include <QString>

class ComposedDataSet;
class ProgressDelegate;

class HDRFileEngine
{
public:
    HDRFileEngine();
    virtual ~HDRFileEngine();

    // Throws InvalidArgumentException for an empty path or an invalid data
    // set, CancellationException once `delegate` (may be null) is cancelled,
    // IOException for any other failure.
    virtual void writeToFile(QString const& path, ComposedDataSet const& dataSet, ProgressDelegate* delegate);
};
