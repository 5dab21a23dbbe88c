#include "python/CloneBrushOptionsParam.h"

namespace {
using Type = PythonParameterValue::ValueType;

QString varianceText(int method)
{
    return method == 1 ? QStringLiteral("App.Constants.VarianceMethod.Pressure")
                       : QStringLiteral("App.Constants.VarianceMethod.None");
}

bool sameText(const std::wstring& text, const char* expected)
{
    return QString::fromStdWString(text).compare(QLatin1String(expected), Qt::CaseInsensitive) == 0;
}
} // namespace

// One read-back leaf per field, in the tree's order.
struct CloneBrushOptionsParam::Leaves
{
    PythonParameterValue* shape = nullptr;
    PythonParameterValue* customBrush = nullptr;
    PythonParameterValue* size = nullptr;
    PythonParameterValue* hardness = nullptr;
    PythonParameterValue* step = nullptr;
    PythonParameterValue* density = nullptr;
    PythonParameterValue* thickness = nullptr;
    PythonParameterValue* rotation = nullptr;
    // Variance method and jitter pairs: size, opacity, density, thickness,
    // rotation, hue, saturation, lightness.
    PythonParameterValue* variance[8] = {};
    PythonParameterValue* jitter[8] = {};
    PythonParameterValue* positionJitter = nullptr;
    PythonParameterValue* useScaledPositionJitter = nullptr;
    PythonParameterValue* impressionsPerStep = nullptr;
    PythonParameterValue* fadeRate = nullptr;
    PythonParameterValue* opacity = nullptr;
    PythonParameterValue* continuousPaint = nullptr;
    PythonParameterValue* blendMode = nullptr;
    PythonParameterValue* aligned = nullptr;
    PythonParameterValue* sampleMerged = nullptr;
    PythonParameterValue* document = nullptr;
    PythonParameterValue* startPoint = nullptr;
    PythonParameterValue* foregroundMaterial = nullptr;
    PythonParameterValue* backgroundMaterial = nullptr;
};

CloneBrushOptionsParam::CloneBrushOptionsParam()
{
    m_presetFunction = QStringLiteral("Preset_CloneBrush");
}

CloneBrushOptionsParam::~CloneBrushOptionsParam()
{
    deleteAllParams();
}

void CloneBrushOptionsParam::deleteAllParams()
{
    m_tree.clear();
    delete m_leaves;
    m_leaves = nullptr;
    m_pParams = nullptr;
}

void CloneBrushOptionsParam::assignOptDataToParam()
{
    initPythonParameter();
}

void CloneBrushOptionsParam::initPythonParameter()
{
    deleteAllParams();
    m_leaves = new Leaves;
    Leaves& l = *m_leaves;
    const auto number = [](int value) { return QString::number(value, 10); };
    PythonParameterRepository* root = m_tree.root(QStringLiteral("CloneBrush"));

    PythonParameterRepository* tip = m_tree.dictionary(root, 1, QStringLiteral("BrushTip"));
    l.shape = m_tree.leaf(tip, 1, Type::TypeString, QStringLiteral("Shape"),
                          shape == 1 ? QStringLiteral("App.Constants.BrushShape.Rectangular")
                                     : QStringLiteral("App.Constants.BrushShape.Round"));
    l.customBrush = m_tree.leaf(tip, 2, Type::TypeString, QStringLiteral("CustomBrush"), QStringLiteral("None"));
    l.size = m_tree.leaf(tip, 3, Type::TypeLiteral, QStringLiteral("Size"), number(size));
    l.hardness = m_tree.leaf(tip, 4, Type::TypeLiteral, QStringLiteral("Hardness"), number(hardness));
    l.step = m_tree.leaf(tip, 5, Type::TypeLiteral, QStringLiteral("Step"), number(step));
    l.density = m_tree.leaf(tip, 6, Type::TypeLiteral, QStringLiteral("Density"), number(density));
    l.thickness = m_tree.leaf(tip, 7, Type::TypeLiteral, QStringLiteral("Thickness"), number(thickness));
    l.rotation = m_tree.leaf(tip, 8, Type::TypeLiteral, QStringLiteral("Rotation"), number(rotation));

    PythonParameterRepository* variance = m_tree.dictionary(tip, 9, QStringLiteral("BrushVariance"));
    const char* names[8] = {"Size", "Opacity", "Density", "Thickness", "Rotation", "Hue", "Saturation", "Lightness"};
    const int methods[8] = {sizeVariance,     opacityVariance, densityVariance,    thicknessVariance,
                            rotationVariance, hueVariance,     saturationVariance, lightnessVariance};
    const int jitters[8] = {sizeJitter,     opacityJitter, densityJitter,    thicknessJitter,
                            rotationJitter, hueJitter,     saturationJitter, lightnessJitter};
    for (int i = 0; i < 8; ++i) {
        const QString name = QLatin1String(names[i]);
        l.variance[i] = m_tree.leaf(variance, 2 * i + 1, Type::TypeString, name + QStringLiteral("Variance"),
                                    varianceText(methods[i]));
        l.jitter[i] = m_tree.leaf(variance, 2 * i + 2, Type::TypeLiteral, name + QStringLiteral("Jitter"),
                                  number(jitters[i]));
    }
    l.positionJitter = m_tree.leaf(variance, 17, Type::TypeLiteral, QStringLiteral("PositionJitter"),
                                   number(positionJitter));
    l.useScaledPositionJitter = m_tree.leaf(variance, 18, Type::TypeLiteral, QStringLiteral("UseScaledPositionJitter"),
                                            PresetText::boolText(useScaledPositionJitter));
    l.impressionsPerStep = m_tree.leaf(variance, 19, Type::TypeLiteral, QStringLiteral("ImpressionsPerStep"),
                                       number(impressionsPerStep));
    l.fadeRate = m_tree.leaf(variance, 20, Type::TypeLiteral, QStringLiteral("FadeRate"), number(fadeRate));

    PythonParameterRepository* brush = m_tree.dictionary(root, 2, QStringLiteral("Brush"));
    l.opacity = m_tree.leaf(brush, 1, Type::TypeLiteral, QStringLiteral("Opacity"), number(opacity));
    l.continuousPaint = m_tree.leaf(brush, 2, Type::TypeLiteral, QStringLiteral("ContinuousPaint"),
                                    PresetText::boolText(continuousPaint));
    l.blendMode = m_tree.leaf(brush, 3, Type::TypeString, QStringLiteral("BlendMode"),
                              QStringLiteral("App.Constants.BlendMode.Normal"));
    PythonParameterRepository* camg = m_tree.dictionary(brush, 4, QStringLiteral("CAMG"));
    m_tree.dictionary(camg, 1, QStringLiteral("MagicWand"));
    m_tree.dictionary(camg, 2, QStringLiteral("Segmentation"));
    m_tree.dictionary(camg, 3, QStringLiteral("ObjectExtractor_PCA"));

    l.aligned = m_tree.leaf(root, 3, Type::TypeLiteral, QStringLiteral("Aligned"), PresetText::boolText(aligned));
    l.sampleMerged = m_tree.leaf(root, 4, Type::TypeLiteral, QStringLiteral("SampleMerged"),
                                 PresetText::boolText(sampleMerged));
    PythonParameterRepository* source = m_tree.dictionary(root, 5, QStringLiteral("Source"));
    l.document = m_tree.leaf(source, 1, Type::TypeLiteral, QStringLiteral("Document"), number(document));
    l.startPoint = m_tree.leaf(source, 2, Type::TypeString, QStringLiteral("StartPoint"),
                               CloneBrushHelper::qPoint2String(startPoint));
    l.foregroundMaterial = m_tree.leaf(root, 6, Type::TypeLiteral, QStringLiteral("ForegroundMaterial"),
                                       QStringLiteral("None"));
    l.backgroundMaterial = m_tree.leaf(root, 7, Type::TypeLiteral, QStringLiteral("BackgroundMaterial"),
                                       QStringLiteral("None"));
    m_pParams = root;
}

void CloneBrushOptionsParam::assignParamToOptData()
{
    if (!m_pParams || !m_leaves)
        return;
    const Leaves& l = *m_leaves;
    using PresetText::readInt;
    using PresetText::toBool;
    // Percentages stay within 0 to 100, sizes and steps within what a brush
    // can be, angles within a full turn; a number outside keeps the option.
    constexpr int kMaxBrushSize = 10000;
    shape = CloneBrushHelper::shapeString2Enum(l.shape->value());
    customBrush = CloneBrushHelper::customBrushString2Enum(l.customBrush->value());
    readInt(l.size, size, 0, kMaxBrushSize);
    readInt(l.hardness, hardness, 0, 100);
    readInt(l.step, step, 0, 1000);
    readInt(l.density, density, 0, 100);
    readInt(l.thickness, thickness, 0, 100);
    readInt(l.rotation, rotation, -360, 360);
    int* methods[8] = {&sizeVariance,     &opacityVariance, &densityVariance,    &thicknessVariance,
                       &rotationVariance, &hueVariance,     &saturationVariance, &lightnessVariance};
    int* jitters[8] = {&sizeJitter,     &opacityJitter, &densityJitter,    &thicknessJitter,
                       &rotationJitter, &hueJitter,     &saturationJitter, &lightnessJitter};
    for (int i = 0; i < 8; ++i) {
        *methods[i] = CloneBrushHelper::varianceMethodString2Enum(l.variance[i]->value());
        readInt(l.jitter[i], *jitters[i], 0, 100);
    }
    readInt(l.positionJitter, positionJitter, 0, 1000);
    useScaledPositionJitter = toBool(l.useScaledPositionJitter);
    readInt(l.impressionsPerStep, impressionsPerStep, 0, 100);
    readInt(l.fadeRate, fadeRate, 0, 100);
    readInt(l.opacity, opacity, 0, 100);
    continuousPaint = toBool(l.continuousPaint);
    blendMode = CloneBrushHelper::blendModeString2Enum(l.blendMode->value());
    aligned = toBool(l.aligned);
    sampleMerged = toBool(l.sampleMerged);
    readInt(l.document, document, 0, PresetText::kMaxCoordinate);
    // A text off the "(x,y)" pattern keeps the current point.
    PresetText::readPoint(PresetText::text(l.startPoint), startPoint);
    foregroundMaterial = CloneBrushHelper::materialModeString2Enum(l.foregroundMaterial->value());
    backgroundMaterial = CloneBrushHelper::materialModeString2Enum(l.backgroundMaterial->value());
}

QString CloneBrushHelper::qPoint2String(const QPointF& point)
{
    return PresetText::pointText(point);
}

int CloneBrushHelper::shapeString2Enum(const std::wstring& text)
{
    return sameText(text, "App.Constants.BrushShape.Round") ? 0 : 1;
}

int CloneBrushHelper::customBrushString2Enum(const std::wstring&)
{
    return 0;
}

int CloneBrushHelper::varianceMethodString2Enum(const std::wstring& text)
{
    return sameText(text, "App.Constants.VarianceMethod.Pressure") ? 1 : 0;
}

int CloneBrushHelper::blendModeString2Enum(const std::wstring&)
{
    return 0;
}

int CloneBrushHelper::materialModeString2Enum(const std::wstring&)
{
    return 0;
}
