// The tables of the colour models (white balance, vibrancy), made where
// Tetra.h is known and used where BaseData.h is (the two cannot meet in one
// file). Free them with ClaheDetail::destroy.
#pragma once

namespace HDREngine {

class VTetra;

namespace WhiteBalanceDetail {
// An RGB -> RGB table of the model (30 nodes per axis) for 8- or 16-bit
// samples.
VTetra* newTable(bool sixteenBit, double Yw, double Rw, double Gw, double Bw, int degree, int adaptingLuminance);
} // namespace WhiteBalanceDetail

namespace VibrancyDetail {
// An RGB -> RGB table of the chroma change (30 nodes per axis); vibrancy
// -100 ... 100.
VTetra* newTable(bool sixteenBit, int vibrancy);
} // namespace VibrancyDetail

} // namespace HDREngine
