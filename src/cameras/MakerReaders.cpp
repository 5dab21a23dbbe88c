#include "cameras/CameraReaderFactory.h"

void registerMakerReaders()
{
}
