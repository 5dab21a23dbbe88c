#include "image/CSIMDUtils.h"

int CSIMDUtils::getSIMDVersion()
{
    return 2;
}

bool CSIMDUtils::checkSIMD()
{
    return true;
}
