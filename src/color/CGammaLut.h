// A pair of 16-bit lookup tables for one tone curve: the linearising table
// (encoded value to linear value) and the encoding table (linear value to
// encoded value). Built from an ICC profile's tone curves, from a power law,
// or as sRGB; built once and then only read. Building is not thread-safe by
// itself: shared instances are built under their owner's lock.
#pragma once

#include "core/base/BString.h"

#include <QByteArray>
#include <QtGlobal>

#include <lcms2.h>

class CGammaLut
{
public:
    static constexpr int kEntries = 65536;

    CGammaLut() = default;
    ~CGammaLut();
    CGammaLut(const CGammaLut&) = delete;
    CGammaLut& operator=(const CGammaLut&) = delete;

    // From an open Little CMS profile: its three tone curves, which must be
    // equal, or the sRGB curves when it has none. False (and no tables) for a
    // profile with only some curves or with differing curves.
    bool init(void* profile);
    // The profile that ICCManager resolves the name to.
    bool init(BString name);
    // A profile in memory.
    bool init(QByteArray& bytes);
    // Encoding x^p and linearising x^(1/p); false for p = 0, which leaves the
    // tables as they were.
    bool init(double p);

    // New tables the caller owns (delete[]).
    static quint16* createLut(double p);
    static quint16* create_sRGBLut();
    static quint16* create_sRGBInverseLut();
    // The curves evaluated at every 16-bit input; null unless all three are
    // given and agree everywhere.
    static quint16* createLut(const cmsToneCurve* r, const cmsToneCurve* g, const cmsToneCurve* b);

    bool isBuilt() const { return m_linear && m_encode; }
    // Entry i is the linear value of the encoded value i; null until built.
    const quint16* linearisingTable() const { return m_linear; }
    // Entry i is the encoded value of the linear value i; null until built.
    const quint16* encodingTable() const { return m_encode; }

private:
    bool initFromOpenedProfile(cmsHPROFILE profile);
    // Builds from a profile just opened (null: could not be opened) and closes it.
    bool initAndClose(cmsHPROFILE profile);
    void freeTables();

    quint16* m_linear = nullptr;
    quint16* m_encode = nullptr;
};
