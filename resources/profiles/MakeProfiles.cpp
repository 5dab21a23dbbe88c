// Build step: writes the support folder's profiles into the folder given.
#include "color/WorkingSpaceProfiles.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    if (!WorkingSpaceProfiles::write(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "could not write the profiles into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
