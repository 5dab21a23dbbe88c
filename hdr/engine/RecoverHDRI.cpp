#include "engine/RecoverHDRI.h"

#include "engine/StringUtils.h"

#include <cstring>
#include <string>

namespace HDREngine {

namespace {

float fromLittleEndian(unsigned char const* p)
{
    const unsigned int bits = unsigned(p[0]) | unsigned(p[1]) << 8 | unsigned(p[2]) << 16 | unsigned(p[3]) << 24;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

CwRecoverHDRI::CwRecoverHDRI() : m_curves16(new float[3 * 65536]())
{
    std::memset(m_name, 0, sizeof m_name);
    std::memset(m_curves, 0, sizeof m_curves);
}

CwRecoverHDRI::~CwRecoverHDRI() = default;

bool CwRecoverHDRI::readCameraCurveW(const wchar_t* path)
{
    if (!path)
        return false;
    FILE* file = FileUtils::wfopen(std::wstring(path), L"rb");
    if (!file)
        return false;
    const bool read = readCameraCurveFile(file);
    std::fclose(file);
    return read;
}

bool CwRecoverHDRI::readCameraCurveFile(FILE* file)
{
    if (!file)
        return false;
    unsigned char name[NameBytes];
    if (std::fread(name, 1, NameBytes, file) != size_t(NameBytes))
        return false;
    unsigned char curves[CurveBytes];
    if (std::fread(curves, 1, CurveBytes, file) != size_t(CurveBytes))
        return false;
    for (int i = 0; i < NameChars; ++i)
        m_name[i] = char16_t(name[2 * i] | name[2 * i + 1] << 8);
    m_name[NameChars - 1] = u'\0';
    for (int i = 0; i < 768; ++i)
        m_curves[i] = fromLittleEndian(curves + 4 * i);
    updateCameraCurve16();
    return true;
}

void CwRecoverHDRI::updateCameraCurve16()
{
    float* red = m_curves16.get();
    for (int i = 0; i < 255; ++i) {
        const float step = (m_curves[i + 1] - m_curves[i]) * 0.00390625f;
        float value = m_curves[i];
        red[256 * i] = value;
        for (int k = 1; k < 256; ++k) {
            value += step;
            red[256 * i + k] = value;
        }
    }
    for (int v = 65280; v < 65536; ++v)
        red[v] = m_curves[255];
    std::memcpy(red + 65536, red, 65536 * sizeof(float));
    std::memcpy(red + 131072, red, 65536 * sizeof(float));
}

float CwRecoverHDRI::weight(unsigned char z)
{
    if (!m_weights) {
        m_weights.reset(new float[256]);
        for (int i = 0; i < 256; ++i)
            m_weights[i] = float(i < 128 ? i : 255 - i);
        static const float low[9] = {3.486f, 3.874f, 4.304f, 4.782f, 5.314f, 5.9f, 6.561f, 7.29f, 8.1f};
        static const float high[9] = {8.1f, 7.f, 6.f, 5.f, 3.f, 1.f, 0.1f, 0.01f, 0.0001f};
        for (int i = 0; i < 9; ++i) {
            m_weights[i] = low[i];
            m_weights[247 + i] = high[i];
        }
    }
    return m_weights[z];
}

float CwRecoverHDRI::weight16(unsigned short v)
{
    if (!m_weights16) {
        std::unique_ptr<float[]> w(new float[65536]);
        for (int i = 0; i < 65536; ++i)
            w[i] = float(i < 32768 ? i : 65535 - i) * 0.00390625f;
        // Between the 8-bit weights of the top end, 256 steps each.
        for (int k = 0; k < 8; ++k) {
            const float a = weight(static_cast<unsigned char>(247 + k));
            const float b = weight(static_cast<unsigned char>(248 + k));
            const float step = (b - a) * 0.00390625f;
            float value = a;
            w[63232 + 256 * k] = value;
            for (int m = 1; m < 256; ++m) {
                value += step;
                w[63232 + 256 * k + m] = value;
            }
        }
        float value = 0.0001f;
        for (int i = 0; i < 256; ++i) {
            w[65280 + i] = value;
            value += -0.00000039f;
        }
        for (int k = 0; k < 9; ++k) {
            const float a = weight(static_cast<unsigned char>(k));
            const float b = weight(static_cast<unsigned char>(k + 1));
            const float step = (b - a) * 0.00390625f;
            float running = a;
            w[256 * k] = running;
            for (int l = 1; l < 256; ++l) {
                running += step;
                w[256 * k + l] = running;
            }
        }
        m_weights16 = std::move(w);
    }
    return m_weights16[v];
}

} // namespace HDREngine
