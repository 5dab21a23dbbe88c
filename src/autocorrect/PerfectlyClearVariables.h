// The parameters of the automatic exposure and colour correction: which
// corrections run and how strongly. A plain value, copied whole.
#pragma once

struct PerfectlyClearVariables
{
    bool tintOn = false;
    int tintType = 3;
    float tintScale = 1.0f;
    bool vibrancyOn = true;
    int vibrancyLevel = 5;
    bool autoStrengthOn = true;
    int autoStrengthTarget = 1;
    int reserved = 0; // copied and compared only
    int autoStrengthCeiling = 65;
    bool contrastOn = true;
    float contrastDegree = 0.95f;
    int contrastMode = 1;
    int blackEnhance = 12;
    bool sharpenOn = false;
    float sharpenScale = 0.5f;
    bool skinToneOn = false;
    float skinToneScale = 0.75f;
    int skinToneBias = 0;
    float biasScale = 1.0f;
    bool dcfOn = false;
    int dcfMode = 0;
    bool diffusion = false;

    // Floats differ unless they compare equal, so a NaN always differs.
    bool operator!=(const PerfectlyClearVariables& o) const
    {
        return tintOn != o.tintOn || tintType != o.tintType || !(tintScale == o.tintScale)
            || vibrancyOn != o.vibrancyOn || vibrancyLevel != o.vibrancyLevel
            || autoStrengthOn != o.autoStrengthOn || autoStrengthTarget != o.autoStrengthTarget
            || reserved != o.reserved || autoStrengthCeiling != o.autoStrengthCeiling
            || contrastOn != o.contrastOn || !(contrastDegree == o.contrastDegree)
            || contrastMode != o.contrastMode || blackEnhance != o.blackEnhance
            || sharpenOn != o.sharpenOn || !(sharpenScale == o.sharpenScale)
            || skinToneOn != o.skinToneOn || !(skinToneScale == o.skinToneScale)
            || skinToneBias != o.skinToneBias || !(biasScale == o.biasScale) || dcfOn != o.dcfOn
            || dcfMode != o.dcfMode || diffusion != o.diffusion;
    }
};
