// Presets of the fine-tune step's crop tool: its settings as plain fields,
// mapped to and from a flat parameter tree.
#pragma once

#include "python/PresetTree.h"
#include "python/PythonBaseParams.h"

#include <QRect>

#include <string>

class CropToolOptionsParam : public PythonBaseParams
{
public:
    CropToolOptionsParam();
    ~CropToolOptionsParam() override;

    void assignOptDataToParam() override;
    void assignParamToOptData() override;
    void initPythonParameter() override;
    void deleteAllParams();

    QRect cropRect = QRect(0, 0, 0, 0);
    int mode = 1;
    int units = 1;
    bool selectedArea = false;
    bool cropAsNewImage = false;
    bool autoFit = false;
    double rotationAngle = 0.0;
    int printWidth = -1;
    int printHeight = -1;

private:
    PresetTree m_tree;
    PythonParameterValue* m_cropRect = nullptr;
    PythonParameterValue* m_mode = nullptr;
    PythonParameterValue* m_units = nullptr;
    PythonParameterValue* m_selectedArea = nullptr;
    PythonParameterValue* m_printWidth = nullptr;
    PythonParameterValue* m_printHeight = nullptr;
    PythonParameterValue* m_cropAsNewImage = nullptr;
    PythonParameterValue* m_rotationAngle = nullptr;
    PythonParameterValue* m_autoFit = nullptr;
};

class CropToolHelper
{
public:
    static QString qRect2String(const QRect& rect);
    static int modeString2Enum(const std::wstring& text);
    static int unitString2Enum(const std::wstring& text);
};
