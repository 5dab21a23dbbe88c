#include "settings/SettingsRegion.h"

#include "options/XmpNamespaces.h"
#include "settings/SettingsText.h"

#include <QDebug>

#include <QCoreApplication>
#include <QtGlobal>

namespace {

struct TypeWord
{
    int type;
    const char* text;
};

const TypeWord kTypeWords[] = {
    {SettingsRegion::eCircular, "Circular"},
    {SettingsRegion::ePolygon, "Polygon"},
    {SettingsRegion::eBezier, "Bezier"},
    {SettingsRegion::eBrush, "Brush"},
    {SettingsRegion::ePolygonClone, "PolygonClone"},
    {SettingsRegion::eBezierClone, "BezierClone"},
    {SettingsRegion::eCircleClone, "CircleClone"},
};

} // namespace

SettingsRegion::SettingsRegion(RegionType regionType)
    : type(regionType), m_name(QStringLiteral("SettingsRegion"))
{
}

SettingsRegion::~SettingsRegion() = default;

void SettingsRegion::setInvertsAlpha(bool inverts)
{
    m_invertsAlpha = inverts;
}

bool SettingsRegion::invertsAlpha() const
{
    return m_invertsAlpha;
}

void SettingsRegion::setEnabled(bool enabled)
{
    m_enabled = enabled;
}

bool SettingsRegion::enabled() const
{
    return m_enabled;
}

void SettingsRegion::setBlendMode(eBlendMode mode)
{
    m_blendMode = mode;
}

SettingsRegion::eBlendMode SettingsRegion::blendMode() const
{
    return m_blendMode;
}

int SettingsRegion::revision() const
{
    return m_revision;
}

const char* SettingsRegion::regionText() const
{
    return "Global";
}

BString SettingsRegion::name() const
{
    return m_name;
}

void SettingsRegion::setName(const BString& name)
{
    m_name = name;
}

BString SettingsRegion::genericName() const
{
    return BString(QCoreApplication::translate("QObject", "SettingsRegion"));
}

void SettingsRegion::savePrefs(int) const {}

void SettingsRegion::loadPrefs() {}

bool SettingsRegion::paintRegion(QPainter*, Settings*, int, int)
{
    return false;
}

bool SettingsRegion::alphaInTile(BImageTileAsset*, Settings*, int, int, int)
{
    return false;
}

bool SettingsRegion::alphaInTile(StackTile&, SettingsLayer*, const PipeSettings&)
{
    return false;
}

SettingsRegion* SettingsRegion::duplicate() const
{
    return nullptr;
}

SettingsRegionItem* SettingsRegion::createGraphicsItem(const AssetPtr<VersionAsset>&,
                                                       const AssetPtr<SettingsAsset>&, int, int,
                                                       int, QGraphicsScene*, QGraphicsItem*)
{
    // Every shape has an on-image item; reaching the base is a programming error.
    qFatal("SettingsRegion::createGraphicsItem");
}

SettingsRegion& SettingsRegion::operator=(const SettingsRegion& other)
{
    update(other);
    return *this;
}

void SettingsRegion::update(const SettingsRegion& other)
{
    if (this == &other)
        return;
    type = other.type;
    regionid = other.regionid;
    regionpos = other.regionpos;
    m_name = other.m_name;
    m_invertsAlpha = other.m_invertsAlpha;
    m_enabled = other.m_enabled;
    m_blendMode = other.m_blendMode;
    m_revision = other.m_revision;
}

void SettingsRegion::appendXmpFields(QVector<XmpOptionField>&) const {}

QList<BaseAssetPtr> SettingsRegion::dependencies(const AssetPtr<VersionAsset>&)
{
    return {};
}

const char* SettingsRegion::typeText(int regionType)
{
    for (const TypeWord& word : kTypeWords) {
        if (word.type == regionType)
            return word.text;
    }
    return nullptr;
}

int SettingsRegion::typeFromText(const QString& text, Qt::CaseSensitivity sensitivity)
{
    for (const TypeWord& word : kTypeWords) {
        if (text.compare(QLatin1String(word.text), sensitivity) == 0)
            return word.type;
    }
    return 0;
}

QString SettingsRegion::textFormOf(SettingsRegion& region)
{
    // The row holds this region alone, whatever text is being written on
    // this thread.
    OptionSlots::Use none(nullptr);
    TXMPMeta<XQString> meta;
    registerXMP(meta);
    try {
        if (!region.saveXMP(meta, QStringLiteral("tqx:settings/"), QString::fromLatin1(kXmpNsTqx)))
            return QString();
        XQString text;
        meta.SerializeToBuffer(&text, kXMP_OmitPacketWrapper | kXMP_UseCompactFormat, 0);
        return text;
    } catch (const XMP_Error& error) {
        qDebug().noquote() << QStringLiteral("XMP Error: %1, %2").arg(error.GetID()).arg(QString::fromUtf8(error.GetErrMsg()));
    } catch (...) {
        qDebug("Unknown XMP Error.");
    }
    return QString();
}

bool SettingsRegion::readTextForm(SettingsRegion& region, const QString& text)
{
    if (text.isEmpty())
        return true;
    OptionSlots::Use none(nullptr);
    try {
        const QByteArray bytes = text.toUtf8();
        TXMPMeta<XQString> meta;
        registerXMP(meta);
        meta.ParseFromBuffer(bytes.constData(), XMP_StringLen(bytes.size()));
        return region.loadXMP(meta, QStringLiteral("tqx:settings/"), QString::fromLatin1(kXmpNsTqx));
    } catch (const XMP_Error& error) {
        qDebug().noquote() << QStringLiteral("XMP Error: %1, %2").arg(error.GetID()).arg(QString::fromUtf8(error.GetErrMsg()));
    } catch (...) {
        qDebug("Unknown XMP Error.");
    }
    return false;
}
