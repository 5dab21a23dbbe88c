#include "cameras/base/NNProfile.h"

#include <QtDebug>

#include <cstring>

NNProfile_tag::~NNProfile_tag()
{
    for (unsigned char* p : profiles)
        delete[] p;
}

bool NNProfile_tag::file(int mip, const unsigned char* data, int length)
{
    if (mip < 0 || mip >= kSlots || !data || length <= 0) {
        qDebug("NNProfile_tag: no slot for mip %d", mip);
        return false;
    }
    if (profiles[mip]) {
        qDebug("Deleting old %s data for mip %d", name.toLocal8Bit().constData(), mip);
        delete[] profiles[mip];
        profiles[mip] = nullptr;
    }
    profiles[mip] = new unsigned char[static_cast<size_t>(length)];
    std::memcpy(profiles[mip], data, static_cast<size_t>(length));
    lengths[mip] = length;
    return true;
}
