// Presets of the fine-tune step's straighten tool: its settings as plain
// fields, mapped to and from a flat parameter tree. Three keys keep the
// spelling every preset file has: "GuidlineLength", "GuidlineRotateAngle"
// and "FillmMaterial".
#pragma once

#include "python/PresetTree.h"
#include "python/PythonBaseParams.h"

#include <QPointF>

class StraightenOptionsParam : public PythonBaseParams
{
public:
    StraightenOptionsParam();
    ~StraightenOptionsParam() override;

    void assignOptDataToParam() override;
    void assignParamToOptData() override;
    void initPythonParameter() override;
    void deleteAllParams();

    QPointF guidelineCenter = QPointF(0.5, 0.5);
    double guidelineLength = 0.6;
    double guidelineRotateAngle = 0.0;
    int rotateMode = 0;
    int fillMaterial = 0;
    int foregroundMaterial = 0;
    bool cropImage = false;
    bool rotateAll = false;

private:
    PresetTree m_tree;
    PythonParameterValue* m_cropImage = nullptr;
    PythonParameterValue* m_guidelineCenter = nullptr;
    PythonParameterValue* m_guidelineLength = nullptr;
    PythonParameterValue* m_guidelineRotateAngle = nullptr;
    PythonParameterValue* m_rotateAll = nullptr;
    PythonParameterValue* m_rotateMode = nullptr;
    PythonParameterValue* m_fillMaterial = nullptr;
    PythonParameterValue* m_foregroundMaterial = nullptr;
};

class StraightenHelper
{
public:
    static QString qPoint2String(const QPointF& point);
    static int rotateModeString2Enum(const QString& text);
    static int fillMaterialString2Enum(const QString& text);
    static int foregroundMaterialString2Enum(const QString& text);
};
