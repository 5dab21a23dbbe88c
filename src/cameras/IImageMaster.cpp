#include "cameras/IImageMaster.h"

IImageMaster::~IImageMaster() = default;
