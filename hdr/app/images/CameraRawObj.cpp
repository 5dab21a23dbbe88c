#include "app/images/CameraRawObj.h"

#include "core/files/RawFrameBounds.h"
#include "engine/base/StringUtils.h"

#include <QDebug>
#include <QString>

#include <libraw/libraw.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Limits shared with the catalog program's RAW readers: LibRaw refuses to
// allocate more than this for sensor data, files larger than kMaxFileBytes
// and images wider or taller than 65535 are refused before decoding.
constexpr unsigned kMemoryLimitMb = 1024;
constexpr long long kMaxFileBytes = 2047LL * 1024 * 1024;
constexpr int kMaxSide = 65535;

// Runs a LibRaw call, turning exceptions that escape it into LibRaw codes.
template <class Call> int guarded(Call call)
{
    try {
        return call();
    } catch (std::bad_alloc const&) {
        return LIBRAW_UNSUFFICIENT_MEMORY;
    } catch (...) {
        return LIBRAW_UNSPECIFIED_ERROR;
    }
}

int degreesToFlip(int flip)
{
    switch ((flip + 3600) % 360) {
    case 270: return 5;
    case 180: return 3;
    case 90: return 6;
    default: return flip;
    }
}

} // namespace

IULibRawObj* IULibRawObj::Create(std::wstring const& path)
{
    return new (std::nothrow) CCameraRawObj(path);
}

void IULibRawObj::Release(IULibRawObj** object)
{
    if (!object || !*object)
        return;
    auto* raw = static_cast<CCameraRawObj*>(*object);
    raw->ClearDCRaw();
    delete raw;
}

char const* IULibRawObj::GetDCRawVersion()
{
    return "9.08";
}

CCameraRawObj::CCameraRawObj(std::wstring const& path)
{
    InitDCRaw(path);
}

CCameraRawObj::~CCameraRawObj() = default;

void CCameraRawObj::InitDCRaw(std::wstring const& path)
{
    ClearDCRaw();
    // A longer path is not stored: every later file operation fails.
    m_path = path.size() <= kMaxPath ? path : std::wstring();
}

void CCameraRawObj::ClearDCRaw()
{
    m_raw.reset(new LibRaw(LIBRAW_OPTIONS_NONE));
    m_callback = nullptr;
    m_info = nullptr;
    m_path.clear();
    m_fileBytes = 0;
    m_state = 0;
    m_userFlip = -1;
    m_highQuality = false;
    m_shadow = 0;
    m_saturationLevel = 0;
    m_saturationValue = 0;
    std::fill(std::begin(m_channelModifier), std::end(m_channelModifier), 0.0);
    std::fill(std::begin(m_savedMultipliers), std::end(m_savedMultipliers), 0.0f);
    m_identifiedFlip = m_flip = 0;
    m_waveletThreshold = 0;
    m_param = RawDecodeParam();
    InitDecodeParam(m_param);
    applyDefaults();
}

void CCameraRawObj::applyDefaults()
{
    libraw_output_params_t& p = m_raw->imgdata.params;
    p.output_bps = 16;
    p.output_color = 1;  // sRGB
    p.gamm[0] = 0.45;
    p.gamm[1] = 4.5;
    p.bright = 1.0f;
    p.no_auto_bright = 1;
    p.use_camera_wb = 1;
    p.use_auto_wb = 0;
    p.use_camera_matrix = -1;  // settled when unpacking starts
    p.threshold = 0;
    p.highlight = 0;
    p.med_passes = 0;
    p.half_size = 0;
    p.four_color_rgb = 0;
    p.aber[0] = p.aber[2] = 1.0;
    p.user_flip = -1;
    p.max_raw_memory_mb = kMemoryLimitMb;
    m_raw->set_progress_handler(&CCameraRawObj::progressHandler, this);
}

IULibRawObj* CCameraRawObj::Clone() const
{
    auto* copy = new (std::nothrow) CCameraRawObj(m_path);
    if (!copy)
        return nullptr;
    // LibRaw's state cannot be copied: the copy replays the settings and the
    // steps that brought this object to its state.
    copy->SetDecodeParam(m_param);
    copy->m_userFlip = m_userFlip;
    copy->m_shadow = m_shadow;
    copy->m_raw->imgdata.params.bright = m_raw->imgdata.params.bright;
    copy->m_raw->imgdata.params.no_auto_bright = m_raw->imgdata.params.no_auto_bright;
    std::copy(std::begin(m_channelModifier), std::end(m_channelModifier), copy->m_channelModifier);
    if ((m_state & Identified) && copy->IdentifyRawData() != 1)
        goto failed;
    if ((m_state & Unpacked) && copy->UnpackFile() != 1)
        goto failed;
    if ((m_state & Converted) && copy->ConvertRawToRGB() != 1)
        goto failed;
    return copy;
failed:
    IULibRawObj* object = copy;
    Release(&object);
    return nullptr;
}

void CCameraRawObj::SetProcessCallBack(ProcessCallBack callback, SStatusInfoCB* info)
{
    m_callback = info ? callback : nullptr;
    m_info = callback ? info : nullptr;
}

bool CCameraRawObj::IsSame(std::wstring const& path, bool halfSize) const
{
    return m_path == path.substr(0, kMaxPath) && (m_raw->imgdata.params.half_size != 0) == halfSize;
}

int CCameraRawObj::IsAborted(int step)
{
    if (!m_callback || !m_info)
        return 0;
    m_info->step = step;
    return m_callback(m_info);
}

int CCameraRawObj::progressHandler(void* data, enum LibRaw_progress stage, int, int)
{
    auto* self = static_cast<CCameraRawObj*>(data);
    int step = 0;
    switch (stage) {
    case LIBRAW_PROGRESS_PRE_INTERPOLATE: step = ProgressColorsScaled; break;
    case LIBRAW_PROGRESS_INTERPOLATE: step = ProgressPreInterpolated; break;
    case LIBRAW_PROGRESS_MIX_GREEN:
    case LIBRAW_PROGRESS_MEDIAN_FILTER:
    case LIBRAW_PROGRESS_HIGHLIGHTS: step = ProgressDemosaiced; break;
    default: return 0;
    }
    // A stage arrives more than once; each step is reported once, in order.
    if (step <= self->m_lastStep)
        return 0;
    for (int s = self->m_lastStep + 1; s <= step; ++s) {
        if (s < ProgressColorsScaled)
            continue;
        self->m_lastStep = s;
        if (self->IsAborted(s))
            return 1;
    }
    return 0;
}

int CCameraRawObj::openAndIdentify(bool forThumbnail)
{
    if (m_path.empty())
        return -200;
    FILE* probe = FileUtils::wfopen(m_path, L"rb");
    if (!probe)
        return -200;
    std::fseek(probe, 0, SEEK_END);
    long long size = std::ftell(probe);
    std::fclose(probe);
    if (size > kMaxFileBytes)
        return -201;
    m_fileBytes = size > 0 ? static_cast<unsigned long long>(size) : 0;
    libraw_output_params_t& p = m_raw->imgdata.params;
    if (p.use_camera_matrix < 0)
        p.use_camera_matrix = p.use_camera_wb ? 1 : 0;
    std::string name = StringUtils::uni2utf(m_path);
    int result = guarded([&] { return m_raw->open_file(name.c_str()); });
    if (result == LIBRAW_UNSUFFICIENT_MEMORY)
        return forThumbnail ? -201 : -100;
    if (result == LIBRAW_FILE_UNSUPPORTED || result == LIBRAW_TOO_BIG)
        return forThumbnail ? -101 : -205;
    // The file itself opened (above): a read error now is damaged data.
    if (result == LIBRAW_IO_ERROR)
        return -201;
    if (result != LIBRAW_SUCCESS)
        return forThumbnail ? -101 : -205;
    libraw_image_sizes_t const& s = m_raw->imgdata.sizes;
    if (s.raw_width > kMaxSide || s.raw_height > kMaxSide || s.width > kMaxSide || s.height > kMaxSide)
        return -201;
    m_state |= Identified;
    applyOrientationRule();
    return 1;
}

void CCameraRawObj::applyOrientationRule()
{
    m_identifiedFlip = degreesToFlip(m_raw->imgdata.sizes.flip);
    // LibRaw reports one orientation, the file's own TIFF field when there
    // is one; -2 and -3 therefore read the identified orientation as the
    // TIFF field's.
    bool hasTiffOrientation = m_identifiedFlip != 0;
    if (m_userFlip >= 0)
        m_flip = m_userFlip;
    else if (m_userFlip == -2)
        m_flip = hasTiffOrientation ? m_identifiedFlip : 0;
    else if (m_userFlip == -3)
        m_flip = hasTiffOrientation ? 0 : m_identifiedFlip;
    else
        m_flip = m_identifiedFlip;
    m_flip = degreesToFlip(m_flip);
}

int CCameraRawObj::IdentifyRawData()
{
    m_raw->recycle();
    m_state = 0;
    int result = openAndIdentify(false);
    return result;
}

int CCameraRawObj::InitDecodeParam(RawDecodeParam& param)
{
    if (param.size != sizeof(RawDecodeParam))
        return -102;
    RawDecodeParam defaults;
    defaults.size = param.size;
    param = defaults;
    return 1;
}

int CCameraRawObj::SetDecodeParam(RawDecodeParam param)
{
    if (param.size != sizeof(RawDecodeParam))
        return -102;
    m_param = param;
    libraw_output_params_t& p = m_raw->imgdata.params;
    p.half_size = param.halfSize;
    p.four_color_rgb = param.fourColorRgb;
    p.use_auto_wb = param.useAutoWB;
    p.use_camera_wb = param.useCameraWB;
    m_userFlip = param.userFlip;
    m_highQuality = param.quickInterpolation == 0;
    std::copy(std::begin(param.channelModifier), std::end(param.channelModifier), m_channelModifier);
    SetHighlightRecovery(param.highlightRecovery);
    SetSaturation(param.saturation);
    SetShadow(param.shadow);
    SetWaveletThreshold(param.waveletThreshold);
    return 1;
}

void CCameraRawObj::SetHighlightRecovery(int value)
{
    int mode = 0;
    if (value == 1)
        mode = 2;
    else if (value >= 2 && value <= 4)
        mode = 3 * value - 3;
    m_raw->imgdata.params.highlight = mode;
}

int CCameraRawObj::highlightMode() const
{
    return m_raw->imgdata.params.highlight;
}

void CCameraRawObj::SetSaturation(int value)
{
    m_saturationValue = value;
    if (value < 1 || value > 65534 || highlightMode() == 2)
        m_saturationLevel = -1;
    else if (m_state & Unpacked)
        m_saturationLevel = value * whiteLevel() / 255;
    else
        m_saturationLevel = value;
}

void CCameraRawObj::SetShadow(int value)
{
    if (value != 0 && value >= -100 && value <= 100)
        m_shadow = value * 10;
}

void CCameraRawObj::SetWaveletThreshold(int value)
{
    if (value >= 1 && value <= 100) {
        m_waveletThreshold = 9 * value + 100;
        m_raw->imgdata.params.threshold = static_cast<float>(m_waveletThreshold);
    }
}

void CCameraRawObj::SetUserFlip(int value)
{
    m_userFlip = value <= -4 ? -1 : (value >= 8 ? 7 : value);
}

void CCameraRawObj::SetBrightness(int value)
{
    if (value < 0 || value > 100)
        return;
    double b = value <= 50 ? value * 0.03 + 0.5 : value * 0.08 + 0.5;
    m_raw->imgdata.params.bright = static_cast<float>(b);
    m_raw->imgdata.params.no_auto_bright = 1;
}

void CCameraRawObj::SetExposure(double e)
{
    if (e < -3 || e > 3)
        return;
    libraw_output_params_t& p = m_raw->imgdata.params;
    p.no_auto_bright = 1;
    double b;
    if (highlightMode() < 4)
        b = e > 0 ? 1.5 * e + 2 : 0.5 * e + 2;
    else
        b = 0.3 * e + 1;
    p.bright = static_cast<float>(b);
}

double CCameraRawObj::brightness() const
{
    return m_raw->imgdata.params.bright;
}

int CCameraRawObj::whiteLevel() const
{
    return static_cast<int>(m_raw->imgdata.rawdata.color.maximum);
}

int CCameraRawObj::blackLevel() const
{
    return static_cast<int>(m_raw->imgdata.color.black);
}

int CCameraRawObj::SetDecodeParam_Exposure(RawDecodeParam param)
{
    if (param.size != sizeof(RawDecodeParam))
        return -102;
    SetExposure(param.exposure);
    double m[3] = {param.channelModifier[0], param.channelModifier[1], param.channelModifier[2]};
    int white = (m_state & Unpacked) ? whiteLevel() : 0;
    if (param.channelModifierIsLevel && m[0] != 0 && m[1] != 0 && m[2] != 0 && white > 0)
        for (double& v : m)
            v = white / v;
    SetChannelModifier(m[0], m[1], m[2]);
    return 1;
}

void CCameraRawObj::SetChannelModifier(double r, double g, double b)
{
    if (!(m_state & Unpacked))
        return;
    libraw_colordata_t& color = m_raw->imgdata.color;
    std::copy(std::begin(color.pre_mul), std::end(color.pre_mul), m_savedMultipliers);
    if (color.cam_mul[0] > 0 && color.cam_mul[1] > 0 && color.cam_mul[2] > 0) {
        float green = color.cam_mul[1];
        for (int c = 0; c < 4; ++c)
            color.pre_mul[c] = color.cam_mul[c] / green;
    }
    if (r == 0 && g == 0 && b == 0)
        return;
    int n = std::min(std::max(m_raw->imgdata.idata.colors, 1), 4);
    // M is n x 3 with M[c][i] = rgb_cam[i][c]; P = M (M^T M)^-1.
    double M[4][3] = {};
    for (int c = 0; c < n; ++c)
        for (int i = 0; i < 3; ++i)
            M[c][i] = color.rgb_cam[i][c];
    double A[3][3] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int c = 0; c < n; ++c)
                A[i][j] += M[c][i] * M[c][j];
    double det = A[0][0] * (A[1][1] * A[2][2] - A[1][2] * A[2][1]) - A[0][1] * (A[1][0] * A[2][2] - A[1][2] * A[2][0])
        + A[0][2] * (A[1][0] * A[2][1] - A[1][1] * A[2][0]);
    if (det == 0)
        return;
    double inv[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
            inv[i][j] = (A[i1][j1] * A[i2][j2] - A[i1][j2] * A[i2][j1]) / det;
        }
    double m[4] = {0, 0, 0, 0};
    double rgb[3] = {r, g, b};
    for (int c = 0; c < n; ++c) {
        double sum = 0;
        for (int k = 0; k < 3; ++k) {
            double pk = 0;
            for (int j = 0; j < 3; ++j)
                pk += M[c][j] * inv[j][k];
            sum += pk * rgb[k];
        }
        double mul = color.pre_mul[c];
        m[c] = (mul != 0 && sum != 0) ? 1.0 / ((1.0 / mul) * sum) : 0;
    }
    double smallest = *std::min_element(m, m + n);
    if (smallest == 0)
        smallest = 1;
    for (int c = 0; c < n; ++c)
        m[c] /= smallest;
    if (n <= 3)
        m[3] = 0;
    for (int c = 0; c < 4; ++c)
        m_raw->imgdata.params.user_mul[c] = static_cast<float>(m[c]);
}

bool CCameraRawObj::GetChannelModifier(double modifier[3])
{
    if (!(m_state & Converted))
        return false;
    libraw_colordata_t const& color = m_raw->imgdata.color;
    if (m_savedMultipliers[0] == 0 && m_savedMultipliers[1] == 0 && m_savedMultipliers[2] == 0)
        std::copy(std::begin(color.pre_mul), std::end(color.pre_mul), m_savedMultipliers);
    int n = std::min(std::max(m_raw->imgdata.idata.colors, 1), 4);
    for (int i = 0; i < 3; ++i) {
        double sum = 0;
        for (int c = 0; c < n; ++c)
            if (color.pre_mul[c] != 0)
                sum += color.rgb_cam[i][c] * m_savedMultipliers[c] / color.pre_mul[c];
        modifier[i] = sum;
    }
    return true;
}

void Temperature_to_RGB(double T, double green, double rgb[3])
{
    double x;
    if (T <= 4000)
        x = 0.27475e9 / (T * T * T) - 0.98598e6 / (T * T) + 1.17444e3 / T + 0.145986;
    else if (T <= 7000)
        x = -4.6070e9 / (T * T * T) + 2.9678e6 / (T * T) + 0.09911e3 / T + 0.244063;
    else
        x = -2.0064e9 / (T * T * T) + 1.9018e6 / (T * T) + 0.24748e3 / T + 0.237040;
    double y = -3 * x * x + 2.87 * x - 0.275;
    double X = x / y, Y = 1, Z = (1 - x - y) / y;
    double R = 3.24071 * X - 1.53726 * Y - 0.498571 * Z;
    double G = -0.969258 * X + 1.87599 * Y + 0.0415557 * Z;
    double B = 0.0556352 * X - 0.203996 * Y + 1.05707 * Z;
    double m = std::max({R, G, B, 0.0});
    rgb[0] = R / m;
    rgb[1] = G / (m * green);
    rgb[2] = B / m;
}

void RGB_to_Temperature(double const rgb[3], double* temperature, double* green)
{
    double low = 2000, high = 15000, T = 8500;
    double ref[3];
    do {
        Temperature_to_RGB(T, 1, ref);
        if (ref[2] / ref[0] > rgb[2] / rgb[0])
            high = T;
        else
            low = T;
        T = (low + high) / 2;
    } while (high - low > 10);
    *temperature = T;
    *green = (ref[1] / ref[0]) / (rgb[1] / rgb[0]);
}

bool CCameraRawObj::GetTemperature(int* temperature, int* tint)
{
    double modifier[3];
    if (!GetChannelModifier(modifier))
        return false;
    double T, g;
    RGB_to_Temperature(modifier, &T, &g);
    *temperature = static_cast<int>(T);
    *tint = static_cast<int>(g / 0.0125 - 101);
    return true;
}

void CCameraRawObj::SetTemperature(int temperature, int tint)
{
    if (temperature < 2000 || temperature > 15000 || tint < -100 || tint > 100)
        return;
    double rgb[3];
    Temperature_to_RGB(temperature, (tint + 101) * 0.0125, rgb);
    SetChannelModifier(rgb[0], rgb[1], rgb[2]);
}

void CCameraRawObj::freeImage()
{
    m_raw->recycle();
    m_state &= ~(Unpacked | Converted);
}

int CCameraRawObj::UnpackFile()
{
    if (m_state & Unpacked)
        return 1;
    m_raw->recycle();
    m_state = 0;
    m_lastStep = 0;
    int result = openAndIdentify(false);
    if (result != 1) {
        m_raw->recycle();
        return result;
    }
    if (IsAborted(ProgressIdentified)) {
        freeImage();
        return -1;
    }
    libraw_image_sizes_t const& s = m_raw->imgdata.sizes;
    if (s.width == 0 || s.height == 0 || !frameFitsFile()) {
        freeImage();
        return -201;
    }
    result = guarded([&] { return m_raw->unpack(); });
    if (result != LIBRAW_SUCCESS) {
        freeImage();
        return result == LIBRAW_UNSUFFICIENT_MEMORY ? -100 : -201;
    }
    m_lastStep = ProgressRawLoaded;
    if (IsAborted(ProgressRawLoaded)) {
        freeImage();
        return -1;
    }
    m_state |= Unpacked;
    if (m_saturationValue != 0)
        SetSaturation(m_saturationValue);
    return 1;
}

bool CCameraRawObj::frameFitsFile() const
{
    // LibRaw sizes its buffers by the frame the headers claim (the sensor
    // data, then four samples a pixel), and its memory limit covers only the
    // first: the claim is held against the bytes from the sensor data's
    // start to the end of the file, which hold every stored sample.
    libraw_image_sizes_t const& s = m_raw->imgdata.sizes;
    unpacker_data_t const& unpacker = m_raw->get_internal_data_pointer()->unpacker_data;
    const unsigned long long offset = unpacker.data_offset > 0 ? static_cast<unsigned long long>(unpacker.data_offset) : 0;
    const unsigned long long stored = offset < m_fileBytes ? m_fileBytes - offset : 0;
    const unsigned long long samples = static_cast<unsigned long long>(s.raw_width) * s.raw_height;
    // Uncompressed DNG data takes its exact bits; anything else is held to
    // at least a bit a sample.
    const bool uncompressed = m_raw->imgdata.idata.dng_version != 0 && unpacker.tiff_compress == 1
        && unpacker.tiff_bps >= 1 && unpacker.tiff_bps <= 32;
    if (rawframe::bytesCanHold(stored, samples, uncompressed ? unpacker.tiff_bps : 0))
        return true;
    qDebug().noquote() << QStringLiteral("CCameraRawObj::UnpackFile: \"%1\" refused: a frame of %2 x %3 samples "
                                         "cannot be held by the %4 bytes of sensor data the file has from offset %5")
                              .arg(QString::fromStdWString(m_path))
                              .arg(s.raw_width)
                              .arg(s.raw_height)
                              .arg(stored)
                              .arg(offset);
    return false;
}

int CCameraRawObj::settledWhiteLevel() const
{
    return m_saturationLevel > 0 ? m_saturationLevel : whiteLevel();
}

int CCameraRawObj::ConvertRawToRGB()
{
    if (!(m_state & Unpacked) || (m_state & Converted))
        return -102;
    libraw_output_params_t& p = m_raw->imgdata.params;
    if (m_channelModifier[0] != 0)
        SetChannelModifier(m_channelModifier[0], m_channelModifier[1], m_channelModifier[2]);
    if (p.use_camera_matrix < 0)
        p.use_camera_matrix = p.use_camera_wb ? 1 : 0;
    // LibRaw folds the common part of the per-channel black offsets into the
    // common black level itself; the shadow offset is added on top.
    p.user_black = m_shadow != 0 ? static_cast<int>(m_raw->imgdata.rawdata.color.black) + m_shadow : -1;
    p.user_sat = m_saturationLevel > 0 ? m_saturationLevel : -1;
    if (m_raw->imgdata.idata.is_foveon || (m_raw->imgdata.idata.filters == 0 && m_raw->imgdata.idata.colors == 3
                                            && m_raw->imgdata.rawdata.color3_image)) {
        freeImage();
        return -205;
    }
    // Quality: 0 bilinear; otherwise AHD for 2x2 Bayer data (in place of the
    // vendor demosaic) and VNG for other mosaics or more than three colours.
    if (!m_highQuality)
        p.user_qual = 0;
    else if (m_raw->imgdata.idata.colors > 3 || m_raw->imgdata.idata.filters <= 999)
        p.user_qual = 1;
    else
        p.user_qual = 3;
    int result = guarded([&] { return m_raw->dcraw_process(); });
    if (result == LIBRAW_CANCELLED_BY_CALLBACK) {
        freeImage();
        return -1;
    }
    if (result == LIBRAW_UNSUFFICIENT_MEMORY) {
        freeImage();
        return -100;
    }
    if (result != LIBRAW_SUCCESS) {
        freeImage();
        return -205;
    }
    for (int s = m_lastStep + 1; s <= ProgressConverted; ++s)
        if (IsAborted(s)) {
            freeImage();
            return -1;
        }
    m_lastStep = ProgressConverted;
    m_state |= Converted;
    return 1;
}

std::vector<unsigned short> CCameraRawObj::outputCurve(double power, double toeSlope, int imax)
{
    // The linear toe r * toeSlope meets the power segment
    // (1 + offset) * r^power - offset where both value and slope agree; the
    // meeting point is found by bisection.
    double bnd[2] = {0, 0};
    double g2 = 0, g3 = 0, g4 = 0;
    bnd[toeSlope >= 1] = 1;
    if (toeSlope != 0 && (toeSlope - 1) * (power - 1) <= 0) {
        for (int i = 0; i < 48; ++i) {
            g2 = (bnd[0] + bnd[1]) / 2;
            bnd[(std::pow(g2 / toeSlope, -power) - 1) / power - 1 / g2 > -1] = g2;
        }
        g3 = g2 / toeSlope;
        g4 = g2 * (1 / power - 1);
    }
    std::vector<unsigned short> curve(0x10000, 0xFFFF);
    for (int i = 0; i < 0x10000; ++i) {
        double r = static_cast<double>(i) / imax;
        if (r < 1) {
            double v = r < g3 ? r * toeSlope : std::pow(r, power) * (1 + g4) - g4;
            curve[i] = static_cast<unsigned short>(static_cast<int>(0x10000 * v));
        }
    }
    return curve;
}

int CCameraRawObj::GetDecodedImage(SRawDecodeCB& cb)
{
    if (!(m_state & Converted) || cb.size != sizeof(SRawDecodeCB) || !m_raw->imgdata.image)
        return -102;
    libraw_output_params_t const& p = m_raw->imgdata.params;
    int imax = static_cast<int>((0x2000 << 3) / p.bright);
    std::vector<unsigned short> curve = outputCurve(0.45, 4.5, imax);
    int W = m_raw->imgdata.sizes.iwidth, H = m_raw->imgdata.sizes.iheight;
    int colors = m_raw->imgdata.idata.colors;
    bool exchange = (m_flip & 4) != 0;
    int outW = exchange ? H : W, outH = exchange ? W : H;
    cb.pixelFormat = colors == 1 ? RawPixelGray : (cb.rgbOrder ? RawPixelRGB : RawPixelBGR);
    if (!cb.createImage || !cb.createImage(cb.context, outW, outH, cb.pixelFormat))
        return -100;
    ushort(*image)[4] = m_raw->imgdata.image;
    // Output pixel (r, c) reads source (sr, sc): bit 4 exchanges r and c,
    // bit 2 mirrors the source rows, bit 1 its columns. Along an output row
    // the source moves by one fixed step, so each row is one pointer walk.
    const ptrdiff_t columnStep = (m_flip & 1) ? -1 : 1;
    const ptrdiff_t rowStep = (m_flip & 2) ? -ptrdiff_t(W) : ptrdiff_t(W);
    const ptrdiff_t along = exchange ? rowStep : columnStep;
    const int order[3] = {cb.rgbOrder ? 0 : 2, 1, cb.rgbOrder ? 2 : 0};
    unsigned short const* table = curve.data();
    for (int r = 0; r < outH; ++r) {
        unsigned char* row = nullptr;
        if (!cb.getRow || !cb.getRow(cb.context, row, r) || !row)
            break;
        unsigned char* out = row;
        // Source of (r, 0).
        int sr = exchange ? 0 : r;
        int sc = exchange ? r : 0;
        if (m_flip & 2)
            sr = H - 1 - sr;
        if (m_flip & 1)
            sc = W - 1 - sc;
        ushort const(*px)[4] = image + (ptrdiff_t(sr) * W + sc);
        if (colors == 1) {
            for (int c = 0; c < outW; ++c, px += along) {
                const unsigned short v = table[(*px)[0]];
                out[0] = static_cast<unsigned char>(v & 0xFF);
                out[1] = static_cast<unsigned char>(v >> 8);
                out += 2;
            }
        } else {
            for (int c = 0; c < outW; ++c, px += along) {
                for (int k = 0; k < 3; ++k) {
                    const unsigned short v = table[(*px)[order[k]]];
                    out[2 * k] = static_cast<unsigned char>(v & 0xFF);
                    out[2 * k + 1] = static_cast<unsigned char>(v >> 8);
                }
                out += 6;
            }
        }
        if (cb.releaseRow)
            cb.releaseRow(cb.context, row, r);
    }
    int aborted = IsAborted(ProgressDelivered);
    // The image goes; what identification learned stays for GetImageInfo.
    m_raw->free_image();
    m_state &= ~Converted;
    return aborted ? -1 : 1;
}

int CCameraRawObj::GetThumbnail(unsigned char** buffer, int* length, ThumbnailFormat* format)
{
    if (!buffer)
        return -102;
    *buffer = nullptr;
    if (format)
        *format = ThumbnailNone;
    if (length)
        *length = 0;
    bool keepImage = (m_state & Unpacked) != 0;
    if (!keepImage) {
        m_raw->recycle();
        m_state = 0;
        int result = openAndIdentify(true);
        if (result != 1) {
            m_raw->recycle();
            return result;
        }
    }
    // LibRaw allocates what the preview declares: a size the file cannot
    // hold is refused first.
    libraw_thumbnail_t const& declared = m_raw->imgdata.thumbnail;
    if (!rawframe::previewFits(m_fileBytes, declared.tlength, declared.tformat == LIBRAW_THUMBNAIL_BITMAP,
                               declared.twidth, declared.theight)) {
        qDebug().noquote() << QStringLiteral("CCameraRawObj::GetThumbnail: \"%1\" refused: a preview of %2 x %3 "
                                             "pixels in %4 bytes declared in a file of %5 bytes")
                                  .arg(QString::fromStdWString(m_path))
                                  .arg(declared.twidth)
                                  .arg(declared.theight)
                                  .arg(declared.tlength)
                                  .arg(m_fileBytes);
        return -201;
    }
    int result = guarded([&] { return m_raw->unpack_thumb(); });
    if (result == LIBRAW_NO_THUMBNAIL || result == LIBRAW_UNSUPPORTED_THUMBNAIL)
        return -206;
    if (result != LIBRAW_SUCCESS)
        return -201;
    libraw_thumbnail_t const& t = m_raw->imgdata.thumbnail;
    if (!t.thumb || t.tlength == 0)
        return -206;
    ThumbnailFormat kind;
    size_t bytes;
    if (t.tformat == LIBRAW_THUMBNAIL_JPEG) {
        kind = ThumbnailJpeg;
        bytes = t.tlength;
    } else if (t.tformat == LIBRAW_THUMBNAIL_BITMAP) {
        kind = ThumbnailBitmap;
        bytes = static_cast<size_t>(t.twidth) * t.theight * 3;
        if (bytes > t.tlength)
            return -201;
    } else {
        return -200;
    }
    m_thumbnail.assign(t.thumb, t.thumb + bytes);
    *buffer = m_thumbnail.data();
    if (length)
        *length = static_cast<int>(bytes);
    if (format)
        *format = kind;
    return 1;
}

int CCameraRawObj::GetOrientation() const
{
    return m_identifiedFlip;
}

bool CCameraRawObj::GetImageOutputSize(int* width, int* height, int* maximum, int* colors) const
{
    if (!(m_state & Converted))
        return false;
    *width = m_raw->imgdata.sizes.iwidth;
    *height = m_raw->imgdata.sizes.iheight;
    *maximum = static_cast<int>(m_raw->imgdata.color.maximum);
    *colors = m_raw->imgdata.idata.colors;
    return true;
}

int CCameraRawObj::GetImageInfo(RawImageInfo& info)
{
    if (info.size != sizeof(RawImageInfo))
        return -102;
    if (!(m_state & Identified)) {
        int result = IdentifyRawData();
        if (result != 1)
            return result;
    }
    libraw_image_sizes_t const& s = m_raw->imgdata.sizes;
    libraw_iparams_t const& id = m_raw->imgdata.idata;
    if (m_state & Converted) {
        info.width = s.iwidth;
        info.height = s.iheight;
        info.maximum = static_cast<int>(m_raw->imgdata.color.maximum);
        info.colors = id.colors;
        GetChannelModifier(info.channelModifier);
    } else {
        int w = s.width, h = s.height;
        bool shrink = id.filters && (m_raw->imgdata.params.half_size || m_raw->imgdata.params.threshold > 0);
        if (shrink) {
            w = (w + 1) / 2;
            h = (h + 1) / 2;
        }
        if (m_raw->imgdata.rawdata.ioparams.fuji_width) {
            int fw = shrink ? (m_raw->imgdata.rawdata.ioparams.fuji_width + 1) / 2 : m_raw->imgdata.rawdata.ioparams.fuji_width;
            int nh = static_cast<int>((h - fw) / std::sqrt(0.5));
            w = static_cast<int>(fw / std::sqrt(0.5));
            h = nh;
        } else if (s.pixel_aspect < 1 && s.pixel_aspect > 0) {
            h = static_cast<int>(h / s.pixel_aspect + 0.5);
        } else if (s.pixel_aspect > 1) {
            w = static_cast<int>(w * s.pixel_aspect + 0.5);
        }
        if (m_flip & 4)
            std::swap(w, h);
        info.width = w;
        info.height = h;
        info.maximum = static_cast<int>(m_raw->imgdata.color.maximum);
        info.colors = id.colors;
    }
    std::snprintf(info.make, sizeof info.make, "%s", id.make);
    std::snprintf(info.model, sizeof info.model, "%s", id.model);
    info.timestamp = static_cast<int64_t>(m_raw->imgdata.other.timestamp);
    info.orientation = m_identifiedFlip;
    info.hasThumbnail = m_raw->imgdata.thumbnail.tlength > 0 ? 1 : 0;
    return 1;
}

bool CCameraRawObj::getMetaData(MetaData* data)
{
    if (!(m_state & Identified) && IdentifyRawData() != 1)
        return false;
    libraw_imgother_t const& o = m_raw->imgdata.other;
    data->dateTime = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(o.timestamp), Qt::LocalTime);
    data->isoSpeed = static_cast<int32_t>(o.iso_speed);
    data->fNumber = o.aperture;
    data->exposureTime = o.shutter;
    data->exposureBias = 0;
    data->exposureBiasNumerator = 0;
    data->exposureBiasDenominator = 1;
    return true;
}
