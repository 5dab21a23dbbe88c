// The tables of the white balance model, made where Tetra.h is known and
// used where BaseData.h is (the two cannot meet in one file).
#pragma once

namespace HDREngine {

class VTetra;

namespace WhiteBalanceDetail {
// An RGB -> RGB table of the model (30 nodes per axis) for 8- or 16-bit
// samples; free it with ClaheDetail::destroy.
VTetra* newTable(bool sixteenBit, double Yw, double Rw, double Gw, double Bw, int degree, int adaptingLuminance);
} // namespace WhiteBalanceDetail

} // namespace HDREngine
