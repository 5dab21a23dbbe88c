// Presets of the fine-tune step's clone brush: its settings as plain fields
// that the panel reads and writes, mapped to and from a parameter tree.
#pragma once

#include "python/PresetTree.h"
#include "python/PythonBaseParams.h"

#include <QPointF>

#include <string>

class CloneBrushOptionsParam : public PythonBaseParams
{
public:
    CloneBrushOptionsParam();
    ~CloneBrushOptionsParam() override;

    void assignOptDataToParam() override;
    void assignParamToOptData() override;
    void initPythonParameter() override;
    void deleteAllParams();

    int shape = 0;
    int customBrush = 0;
    int size = 32;
    int hardness = 50;
    int step = 10;
    int density = 100;
    int thickness = 100;
    int rotation = 0;
    int sizeVariance = 1;
    int sizeJitter = 0;
    int opacityVariance = 0;
    int opacityJitter = 0;
    int densityVariance = 0;
    int densityJitter = 0;
    int thicknessVariance = 0;
    int thicknessJitter = 0;
    int rotationVariance = 0;
    int rotationJitter = 0;
    int hueVariance = 0;
    int hueJitter = 0;
    int saturationVariance = 0;
    int saturationJitter = 0;
    int lightnessVariance = 0;
    int lightnessJitter = 0;
    int positionJitter = 0;
    bool useScaledPositionJitter = false;
    int impressionsPerStep = 1;
    int fadeRate = 100;
    int opacity = 100;
    bool continuousPaint = false;
    int blendMode = 0;
    bool aligned = true;
    bool sampleMerged = true;
    int document = 0;
    QPointF startPoint = QPointF(0, 0);
    int foregroundMaterial = 0;
    int backgroundMaterial = 0;

private:
    PresetTree m_tree;
    // The leaves the fields are read back from, by field.
    struct Leaves;
    Leaves* m_leaves = nullptr;
};

class CloneBrushHelper
{
public:
    static QString qPoint2String(const QPointF& point);
    static int shapeString2Enum(const std::wstring& text);
    static int customBrushString2Enum(const std::wstring& text);
    static int varianceMethodString2Enum(const std::wstring& text);
    static int blendModeString2Enum(const std::wstring& text);
    static int materialModeString2Enum(const std::wstring& text);
};
