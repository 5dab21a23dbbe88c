// The noise profiles measured on one image, kept with its camera reader:
// one slot per mip level 0 to 4, each an owned copy of the profile bytes.
#pragma once

#include <QString>

struct NNProfile_tag
{
    static constexpr int kSlots = 5;

    QString name;
    unsigned char* profiles[kSlots] = {};
    int lengths[kSlots] = {};
    bool automatic = false; // an automatically measured profile was filed

    NNProfile_tag() = default;
    ~NNProfile_tag();
    NNProfile_tag(const NNProfile_tag&) = delete;
    NNProfile_tag& operator=(const NNProfile_tag&) = delete;

    // Files a copy of `length` bytes in the slot for `mip`, freeing (and
    // logging) what the slot held. A mip level without a slot files nothing
    // (logged) and gives false.
    bool file(int mip, const unsigned char* data, int length);
};
