// Which SSE level the program's SSE code paths may use. The program is built
// for processors with SSE2 and start-up refuses to run below that, so the
// answer is fixed for the build. Code that has wider paths (AVX2) chooses them
// at run time on its own.
#pragma once

class CSIMDUtils
{
public:
    // The SSE level: 2.
    static int getSIMDVersion();
    // Whether SSE code paths are available: always.
    static bool checkSIMD();
};
