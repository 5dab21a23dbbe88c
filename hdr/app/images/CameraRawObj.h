// The RAW decoder wrapper over LibRaw: one LibRaw instance per object, so
// separate objects decode on separate threads without shared state.
#pragma once

#include "app/images/IULibRawObj.h"

#include <libraw/libraw_const.h>

#include <memory>
#include <vector>

class LibRaw;

enum WhiteBalanceScenario : int {};

// Colour temperature in kelvin and green factor to R, G, B factors, and back
// by bisection (the green factor of the last reference in *green).
void Temperature_to_RGB(double temperature, double green, double rgb[3]);
void RGB_to_Temperature(double const rgb[3], double* temperature, double* green);

class CCameraRawObj final : public IULibRawObj
{
public:
    explicit CCameraRawObj(std::wstring const& path);
    ~CCameraRawObj();

    IULibRawObj* Clone() const override;
    void SetProcessCallBack(ProcessCallBack callback, SStatusInfoCB* info) override;
    bool IsSame(std::wstring const& path, bool halfSize) const override;
    int IdentifyRawData() override;
    int GetImageInfo(RawImageInfo& info) override;
    int InitDecodeParam(RawDecodeParam& param) override;
    int SetDecodeParam(RawDecodeParam param) override;
    int SetDecodeParam_Exposure(RawDecodeParam param) override;
    int UnpackFile() override;
    int ConvertRawToRGB() override;
    int GetDecodedImage(SRawDecodeCB& callbacks) override;
    int GetThumbnail(unsigned char** buffer, int* length, ThumbnailFormat* format) override;

    // The same rules as the record fields.
    void SetExposure(double ev);
    void SetSaturation(int value);
    void SetShadow(int value);
    void SetWaveletThreshold(int value);
    void SetHighlightRecovery(int value);
    void SetUserFlip(int value);
    void SetBrightness(int value);
    void SetWhiteBalance(WhiteBalanceScenario) {}
    int GetOrientation() const;
    bool GetImageOutputSize(int* width, int* height, int* maximum, int* colors) const;
    void SetChannelModifier(double r, double g, double b);
    bool GetChannelModifier(double modifier[3]);
    void SetTemperature(int temperature, int tint);
    bool GetTemperature(int* temperature, int* tint);
    int IsAborted(int step);
    void InitDCRaw(std::wstring const& path);
    void ClearDCRaw();

    // Decoder facts when no TIFF structure could be read: identifies first.
    bool getMetaData(MetaData* data);

    // Read-only views for tests and the metadata reader.
    double brightness() const;
    int highlightMode() const;
    int saturationLevel() const { return m_saturationLevel; }
    int shadowOffset() const { return m_shadow; }
    int blackLevel() const;
    int whiteLevel() const;

    static constexpr size_t kMaxPath = 260;

    // The BT.709-shaped output curve of exponent 0.45 and toe slope 4.5 for
    // the input scale imax (65536 / brightness): 65536 entries.
    static std::vector<unsigned short> outputCurve(double power, double toeSlope, int imax);

private:
    enum State { Identified = 1, Unpacked = 2, Converted = 4 };
    static int progressHandler(void* data, enum LibRaw_progress stage, int iteration, int expected);
    int openAndIdentify(bool forThumbnail);
    void applyDefaults();
    void applyOrientationRule();
    void freeImage();
    int settledWhiteLevel() const;
    // Whether the file's bytes can hold the frame its headers claim; logs
    // the refusal. Checked before LibRaw allocates for the frame.
    bool frameFitsFile() const;

    std::unique_ptr<LibRaw> m_raw;
    std::wstring m_path;
    unsigned long long m_fileBytes = 0; // size of the file when last opened
    int m_state = 0;
    ProcessCallBack m_callback = nullptr;
    SStatusInfoCB* m_info = nullptr;
    int m_lastStep = 0;
    int m_userFlip = -1;
    bool m_highQuality = false;
    int m_shadow = 0;
    int m_saturationLevel = 0;
    int m_saturationValue = 0;
    double m_channelModifier[3] = {0, 0, 0};
    float m_savedMultipliers[4] = {0, 0, 0, 0};
    int m_identifiedFlip = 0;
    int m_flip = 0;
    int m_waveletThreshold = 0;
    std::vector<unsigned char> m_thumbnail;
    // Settings of the record kept so that Clone can replay them.
    RawDecodeParam m_param;
};
