#include "python/StraightenOptionsParam.h"

namespace {
using Type = PythonParameterValue::ValueType;
}

StraightenOptionsParam::StraightenOptionsParam()
{
    m_presetFunction = QStringLiteral("Preset_Straighten");
}

StraightenOptionsParam::~StraightenOptionsParam()
{
    deleteAllParams();
}

void StraightenOptionsParam::deleteAllParams()
{
    m_tree.clear();
    m_pParams = nullptr;
    m_cropImage = m_guidelineCenter = m_guidelineLength = m_guidelineRotateAngle = nullptr;
    m_rotateAll = m_rotateMode = m_fillMaterial = m_foregroundMaterial = nullptr;
}

void StraightenOptionsParam::assignOptDataToParam()
{
    initPythonParameter();
}

void StraightenOptionsParam::initPythonParameter()
{
    deleteAllParams();
    PythonParameterRepository* root = m_tree.root(QStringLiteral("Straighten"));
    m_cropImage = m_tree.leaf(root, 0, Type::TypeLiteral, QStringLiteral("CropImage"), PresetText::boolText(cropImage));
    m_guidelineCenter = m_tree.leaf(root, 1, Type::TypeString, QStringLiteral("GuidelineCenter"),
                                    StraightenHelper::qPoint2String(guidelineCenter));
    m_guidelineLength = m_tree.leaf(root, 2, Type::TypeLiteral, QStringLiteral("GuidlineLength"),
                                    QString::number(guidelineLength, 'g', 6));
    m_guidelineRotateAngle = m_tree.leaf(root, 3, Type::TypeLiteral, QStringLiteral("GuidlineRotateAngle"),
                                         QString::number(guidelineRotateAngle, 'g', 6));
    m_rotateAll = m_tree.leaf(root, 4, Type::TypeLiteral, QStringLiteral("RotateAll"), PresetText::boolText(rotateAll));
    m_rotateMode = m_tree.leaf(root, 5, Type::TypeString, QStringLiteral("RotateMode"),
                               QStringLiteral("App.Constants.RotateMode.Auto"));
    m_fillMaterial = m_tree.leaf(root, 6, Type::TypeString, QStringLiteral("FillmMaterial"), QStringLiteral("None"));
    m_foregroundMaterial = m_tree.leaf(root, 7, Type::TypeString, QStringLiteral("ForegroundMaterial"),
                                       QStringLiteral("None"));
    m_pParams = root;
}

void StraightenOptionsParam::assignParamToOptData()
{
    if (!m_pParams)
        return;
    cropImage = PresetText::toBool(m_cropImage);
    // A text off the "(x,y)" pattern keeps the current centre.
    PresetText::readPoint(PresetText::text(m_guidelineCenter), guidelineCenter);
    PresetText::readDouble(m_guidelineLength, guidelineLength, 0.0, PresetText::kMaxCoordinate);
    PresetText::readDouble(m_guidelineRotateAngle, guidelineRotateAngle, -360.0, 360.0);
    rotateAll = PresetText::toBool(m_rotateAll);
    rotateMode = StraightenHelper::rotateModeString2Enum(PresetText::text(m_rotateMode));
    fillMaterial = StraightenHelper::fillMaterialString2Enum(PresetText::text(m_fillMaterial));
    foregroundMaterial = StraightenHelper::foregroundMaterialString2Enum(PresetText::text(m_foregroundMaterial));
}

QString StraightenHelper::qPoint2String(const QPointF& point)
{
    return PresetText::pointText(point);
}

int StraightenHelper::rotateModeString2Enum(const QString&)
{
    return 0;
}

int StraightenHelper::fillMaterialString2Enum(const QString&)
{
    return 0;
}

int StraightenHelper::foregroundMaterialString2Enum(const QString&)
{
    return 0;
}
