#include "color/CGammaLut.h"

#include "color/ICCManager.h"

#include <QDebug>
#include <QFile>

#include <cmath>

namespace {

// Table entry i stands for x = i / 65536 (the last at 65535/65536); results
// in 0..1 are stored rounded to 0..65535.
inline quint16 store(double y)
{
    return quint16(std::floor(y * 65535.0 + 0.5));
}

float sRgbEncode(float x)
{
    return x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 0.41666666f) - 0.055f;
}

float sRgbLinearise(float x)
{
    return x <= 0.04045f ? 0.07739938f * x : std::pow((x + 0.055f) * 0.94786733f, 2.4f);
}

template <typename Curve> quint16* tableOf(Curve curve)
{
    auto* table = new quint16[CGammaLut::kEntries];
    float x = 0.0f;
    for (int i = 0; i < CGammaLut::kEntries; ++i, x += 1.0f / 65536.0f)
        table[i] = store(curve(x));
    return table;
}

} // namespace

CGammaLut::~CGammaLut()
{
    freeTables();
}

void CGammaLut::freeTables()
{
    delete[] m_linear;
    delete[] m_encode;
    m_linear = nullptr;
    m_encode = nullptr;
}

quint16* CGammaLut::createLut(double p)
{
    auto* table = new quint16[kEntries];
    for (int i = 0; i < kEntries; ++i)
        table[i] = store(std::pow(i / 65536.0, p));
    return table;
}

quint16* CGammaLut::create_sRGBLut()
{
    return tableOf(sRgbEncode);
}

quint16* CGammaLut::create_sRGBInverseLut()
{
    return tableOf(sRgbLinearise);
}

quint16* CGammaLut::createLut(const cmsToneCurve* r, const cmsToneCurve* g, const cmsToneCurve* b)
{
    if (!r || !g || !b)
        return nullptr;
    auto* table = new quint16[kEntries];
    for (int j = 0; j < kEntries; ++j) {
        const cmsUInt16Number v = cmsEvalToneCurve16(r, cmsUInt16Number(j));
        if (cmsEvalToneCurve16(g, cmsUInt16Number(j)) != v || cmsEvalToneCurve16(b, cmsUInt16Number(j)) != v) {
            qDebug("CGammaLut::createLut: Tone Curve mismatch.");
            delete[] table;
            return nullptr;
        }
        table[j] = v;
    }
    return table;
}

bool CGammaLut::init(void* profile)
{
    return initFromOpenedProfile(static_cast<cmsHPROFILE>(profile));
}

bool CGammaLut::initFromOpenedProfile(cmsHPROFILE profile)
{
    freeTables();
    auto* r = static_cast<cmsToneCurve*>(cmsReadTag(profile, cmsSigRedTRCTag));
    auto* g = static_cast<cmsToneCurve*>(cmsReadTag(profile, cmsSigGreenTRCTag));
    auto* b = static_cast<cmsToneCurve*>(cmsReadTag(profile, cmsSigBlueTRCTag));
    if (r || g || b) {
        if (r && g && b) {
            m_linear = createLut(r, g, b);
            cmsToneCurve* rr = cmsReverseToneCurve(r);
            cmsToneCurve* rg = cmsReverseToneCurve(g);
            cmsToneCurve* rb = cmsReverseToneCurve(b);
            m_encode = createLut(rr, rg, rb);
            for (cmsToneCurve* curve : {rr, rg, rb}) {
                if (curve)
                    cmsFreeToneCurve(curve);
            }
        }
    } else {
        m_encode = create_sRGBLut();
        m_linear = create_sRGBInverseLut();
    }
    if (isBuilt())
        return true;
    freeTables();
    return false;
}

bool CGammaLut::init(BString name)
{
    BString path;
    ICCManager::instance()->getProfileFullPathName(name, path);
    const QString file = path.toQString();
    if (file.startsWith(QLatin1Char(':'))) {
        // Built-in profiles are Qt resources, which Little CMS cannot open by path.
        QFile resource(file);
        QByteArray bytes = resource.open(QIODevice::ReadOnly) ? resource.readAll() : QByteArray();
        return init(bytes);
    }
    return initAndClose(file.isEmpty() ? nullptr : cmsOpenProfileFromFile(path.local8Bit(), "r"));
}

bool CGammaLut::init(QByteArray& bytes)
{
    return initAndClose(bytes.isEmpty() ? nullptr
                                        : cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size())));
}

bool CGammaLut::initAndClose(cmsHPROFILE profile)
{
    if (!profile) {
        qDebug("CGammaLut::init Error opening profile");
        return false;
    }
    const bool ok = initFromOpenedProfile(profile);
    cmsCloseProfile(profile);
    return ok;
}

bool CGammaLut::init(double p)
{
    if (p == 0.0)
        return false;
    freeTables();
    m_encode = createLut(p);
    m_linear = createLut(1.0 / p);
    return true;
}
