// Tone curves from three slider values per channel (highlight, midtone,
// shadow, each -100 ... 100): a levels operation (input and output black and
// white points) over a gamma curve, as 8-bit (256 entries) or 16-bit (65536
// entries) lookup maps. The tone-mapping engine takes its detail curve from
// action 100 with image type 32.
#pragma once

namespace HDREngine {

class PravikUtils
{
public:
    struct HMS
    {
        int highlight[5];
        int midtone[5];
        int shadow[5];
    };

    struct tagDSTUNE
    {
        int value;
        int imageType;
        HMS* adjustment;
        void* aux;
        void* aux2;
        void** result;
    };

    static bool u32TuAction(unsigned int action, int value, void* adjustment, int imageType, void* aux, void* aux2,
                            void** result);
    static bool adjustHMS(tagDSTUNE* tune);

    // Identity maps (2 x count when doubled); the caller frees them with
    // delete[]. 16-bit maps are 65536 unsigned shorts each.
    static unsigned char* createArbitraryMap(bool doubled, int count, bool sixteenBit);
    static unsigned char* createGrayMap(int count, bool sixteenBit);

    static void calcLevelMap(unsigned char* maps, int count, int index, unsigned char* levels, bool invert,
                             bool sixteenBit);
    static void calcGammaMap(unsigned char* maps, int count, int index, int gammaPercent, bool sixteenBit);
    static void level6ToMap(bool invert, unsigned short inBlack, unsigned short inWhite, unsigned short outBlack,
                            unsigned short outWhite, unsigned char* source, unsigned char* target, bool);
    static void level6ToMap16Bit(bool invert, unsigned long inBlack, unsigned long inWhite, unsigned long outBlack,
                                 unsigned long outWhite, unsigned short* source, unsigned short* target);

    static void calcHighlight(unsigned char* maps, int count, int index, HMS const* adjustment,
                              unsigned char* levels, bool invert, bool sixteenBit);
    static void calcShadow(unsigned char* maps, int count, int index, HMS const* adjustment, unsigned char* levels,
                           bool invert, bool sixteenBit);
    static void calcMidtone(unsigned char* maps, int count, int index, HMS const* adjustment,
                            unsigned char* levels, bool invert, bool sixteenBit);
    static void calcArbitraryMap(unsigned char* target, unsigned char* source, int imageType);

    // The midtone step's gamma in percent (100 for 0, 17640 for 100, 12 for
    // -100).
    static int gammaPercentOf(int midtone);
};

} // namespace HDREngine
