#include "autocorrect/PfcNoiseBinding.h"

#include <gtest/gtest.h>

#include <QLibrary>

namespace {

int detectWith(const PfcNoiseBinding& b)
{
    // Too small for the built-in detector, which answers non-zero but never 77.
    unsigned char pixels[6] = {};
    PFCNParams params;
    PFCNProfile profile;
    return b.noiseDetect(&params, pixels, PFCN_FORMAT_RGB16, 1, 1, 6, nullptr, nullptr, &profile);
}

} // namespace

TEST(NoiseBinding, LibraryReplacesBuiltInsOnlyWithAllThree)
{
    struct Case
    {
        const char* library;
        bool handle;
        int detect;
    };
    const Case cases[] = {
        {":/profiles/noiseNinja/", true, PFCN_TOO_SMALL}, // never loads: built-ins stay
        {NOISE_LIBRARY_FULL, true, 77},
        {NOISE_LIBRARY_PARTIAL, false, PFCN_TOO_SMALL},
    };
    for (const Case& c : cases) {
        PfcNoiseBinding binding;
        bindNoiseLibrary(binding, QString::fromLocal8Bit(c.library));
        EXPECT_EQ(binding.library != nullptr, c.handle) << c.library;
        EXPECT_EQ(detectWith(binding), c.detect) << c.library;
        if (c.handle) {
            EXPECT_EQ(binding.library->isLoaded(), c.detect == 77) << c.library;
        }
        delete binding.library;
    }
}
