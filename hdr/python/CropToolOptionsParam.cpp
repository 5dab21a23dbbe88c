#include "python/CropToolOptionsParam.h"

namespace {
using Type = PythonParameterValue::ValueType;
}

CropToolOptionsParam::CropToolOptionsParam()
{
    m_presetFunction = QStringLiteral("Preset_Crop");
}

CropToolOptionsParam::~CropToolOptionsParam()
{
    deleteAllParams();
}

void CropToolOptionsParam::deleteAllParams()
{
    m_tree.clear();
    m_pParams = nullptr;
    m_cropRect = m_mode = m_units = m_selectedArea = m_printWidth = m_printHeight = nullptr;
    m_cropAsNewImage = m_rotationAngle = m_autoFit = nullptr;
}

void CropToolOptionsParam::assignOptDataToParam()
{
    initPythonParameter();
}

void CropToolOptionsParam::initPythonParameter()
{
    deleteAllParams();
    PythonParameterRepository* root = m_tree.root(QStringLiteral("Crop"));
    m_cropRect = m_tree.leaf(root, 0, Type::TypeString, QStringLiteral("CropRect"), CropToolHelper::qRect2String(cropRect));
    m_mode = m_tree.leaf(root, 1, Type::TypeString, QStringLiteral("Mode"),
                         mode == 1 ? QStringLiteral("App.Constants.CropMode.CustomAR")
                                   : QStringLiteral("App.Constants.CropMode.Custom"));
    m_units = m_tree.leaf(root, 2, Type::TypeString, QStringLiteral("Units"),
                          QStringLiteral("App.Constants.CropUnits.Inches"));
    m_selectedArea = m_tree.leaf(root, 3, Type::TypeLiteral, QStringLiteral("SelectedArea"),
                                 PresetText::boolText(selectedArea));
    m_printWidth = m_tree.leaf(root, 4, Type::TypeLiteral, QStringLiteral("PrintWidth"), QString::number(printWidth));
    m_printHeight = m_tree.leaf(root, 5, Type::TypeLiteral, QStringLiteral("PrintHeight"), QString::number(printHeight));
    m_cropAsNewImage = m_tree.leaf(root, 6, Type::TypeLiteral, QStringLiteral("CropAsNewImage"),
                                   PresetText::boolText(cropAsNewImage));
    m_rotationAngle = m_tree.leaf(root, 7, Type::TypeLiteral, QStringLiteral("RotationAngle"),
                                  QString::number(rotationAngle, 'g', 6));
    m_autoFit = m_tree.leaf(root, 8, Type::TypeLiteral, QStringLiteral("AutoFit"), PresetText::boolText(autoFit));
    m_pParams = root;
}

void CropToolOptionsParam::assignParamToOptData()
{
    if (!m_pParams)
        return;
    // A text off the rectangle pattern keeps the current rectangle.
    PresetText::readRect(PresetText::text(m_cropRect), cropRect);
    mode = CropToolHelper::modeString2Enum(m_mode->value());
    units = CropToolHelper::unitString2Enum(m_units->value());
    selectedArea = PresetText::toBool(m_selectedArea);
    // Print sizes: -1 (none) or pixels; the angle within a full turn either way.
    PresetText::readInt(m_printWidth, printWidth, -1, PresetText::kMaxCoordinate);
    PresetText::readInt(m_printHeight, printHeight, -1, PresetText::kMaxCoordinate);
    cropAsNewImage = PresetText::toBool(m_cropAsNewImage);
    PresetText::readDouble(m_rotationAngle, rotationAngle, -360.0, 360.0);
    autoFit = PresetText::toBool(m_autoFit);
}

QString CropToolHelper::qRect2String(const QRect& rect)
{
    return QStringLiteral("((%1,%2), %3, %4)").arg(rect.left()).arg(rect.top()).arg(rect.width()).arg(rect.height());
}

int CropToolHelper::modeString2Enum(const std::wstring& text)
{
    return QString::fromStdWString(text).compare(QLatin1String("App.Constants.CropMode.CustomAR"), Qt::CaseInsensitive)
            == 0
        ? 1
        : 0;
}

int CropToolHelper::unitString2Enum(const std::wstring&)
{
    return 1;
}
