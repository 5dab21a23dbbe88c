#include "SettingsTestSupport.h"

#include "options/OptionListXmp.h"
#include "settings/RegionFactory.h"
#include "settings/OptionCatalogText.h"

#include <QMutex>
#include <QTransform>

#include <algorithm>
#include <memory>

namespace settingstest {

namespace {

class TestGroups : public PluginGroupNames
{
public:
    QString groupName(int owner) const override
    {
        return owner == kPluginOwner ? QStringLiteral("Tint") : QString();
    }
    int groupId(const QString& group) const override
    {
        return group == QLatin1String("Tint") ? kPluginOwner : -1;
    }
};

class TestFactory : public RegionFactory
{
public:
    SettingsRegion* create(SettingsRegion::RegionType type) const override
    {
        if (type == SettingsRegion::eCircleClone)
            return new TestCloneRegion(type);
        if (type == SettingsRegion::eCircular)
            return new TestRegion(type);
        return new TestOutlineRegion(type);
    }
};

void registerPluginOptions()
{
    OptionList::madd(kPluginAmountId, kPluginOwner, QStringLiteral("amount"),
                     QStringLiteral("Amount"), QStringLiteral("Tint"), QString(), 0.5, 0.0,
                     0x1000u, QStringLiteral("Tint"));
}

QMutex g_captureLock;
QStringList g_captured;
QtMessageHandler g_previous = nullptr;

void captureMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    QMutexLocker locker(&g_captureLock);
    g_captured.append(message);
}

} // namespace

TestRegion::TestRegion(RegionType regionType, int id, int pos, double centre)
    : SettingsRegion(regionType), x(centre)
{
    regionid = id;
    regionpos = pos;
    m_revision = 1;
}

const char* TestRegion::regionText() const
{
    return SettingsRegion::typeText(type);
}

BString TestRegion::genericName() const
{
    return BString(QString::fromLatin1(regionText()));
}

QString TestRegion::toString() const
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
        .arg(regionid)
        .arg(regionpos)
        .arg(m_name.toQString())
        .arg(m_enabled ? 1 : 0)
        .arg(int(m_blendMode))
        .arg(x)
        .arg(radius);
}

bool TestRegion::fromString(QString text)
{
    const QStringList parts = text.split(QLatin1Char('|'));
    if (parts.size() != 7)
        return false;
    regionid = parts[0].toInt();
    regionpos = parts[1].toInt();
    m_name = BString(parts[2]);
    m_enabled = parts[3] == QLatin1String("1");
    m_blendMode = eBlendMode(parts[4].toInt());
    x = parts[5].toDouble();
    radius = parts[6].toDouble();
    return true;
}

SettingsRegion* TestRegion::duplicate() const
{
    auto* copy = new TestRegion(type);
    copy->update(*this);
    return copy;
}

void TestRegion::update(const SettingsRegion& other)
{
    SettingsRegion::update(other);
    if (const auto* shape = dynamic_cast<const TestRegion*>(&other)) {
        x = shape->x;
        radius = shape->radius;
    }
}

bool TestRegion::operator==(const SettingsRegion& other) const
{
    return toString() == other.toString() && type == other.type;
}

void TestRegion::applyTransform(const QTransform& transform)
{
    x = transform.map(QPointF(x, 0.0)).x();
}

bool TestRegion::saveXMP(TXMPMeta<XQString> meta, const QString& path, const QString& namespaceName)
{
    if (!SettingsRegion::saveXMP(meta, path, namespaceName))
        return false;
    const QByteArray ns = namespaceName.toUtf8();
    meta.SetProperty_Float(ns.constData(), (path + QStringLiteral("jreg:location")).toUtf8().constData(), x);
    meta.SetProperty_Float(ns.constData(), (path + QStringLiteral("jreg:rad1")).toUtf8().constData(), radius);
    return true;
}

bool TestRegion::loadXMP(TXMPMeta<XQString> meta, const QString& path, const QString& namespaceName)
{
    const bool usable = SettingsRegion::loadXMP(meta, path, namespaceName);
    const QByteArray ns = namespaceName.toUtf8();
    meta.GetProperty_Float(ns.constData(), (path + QStringLiteral("jreg:location")).toUtf8().constData(), &x,
                           nullptr);
    meta.GetProperty_Float(ns.constData(), (path + QStringLiteral("jreg:rad1")).toUtf8().constData(), &radius,
                           nullptr);
    return usable;
}

SettingsRegion* TestCloneRegion::duplicate() const
{
    auto* copy = new TestCloneRegion(type);
    copy->update(*this);
    return copy;
}

SettingsRegion* TestOutlineRegion::duplicate() const
{
    auto* copy = new TestOutlineRegion(type);
    copy->update(*this);
    return copy;
}

void ensureEnvironment()
{
    static const bool ready = [] {
        static TestGroups groups;
        static TestFactory factory;
        PluginGroupNames::install(&groups);
        RegionFactory::install(&factory);
        PluginOptionsHook::install(&registerPluginOptions);
        OptionList::buildFactoryDefaults(true);
        return true;
    }();
    Q_UNUSED(ready);
}

QString describeLayer(const SettingsLayer& layer)
{
    QStringList options;
    if (layer.options) {
        const OptionTable* table = layer.options->constTable();
        for (int slot = 0; slot < table->count(); ++slot) {
            int id = 0;
            int owner = 0;
            if (layer.options->contains(slot) && table->getIdGroup(slot, id, owner))
                options.append(OptionCatalogText::rowName(*layer.options, slot) + QLatin1Char('=')
                               + OptionCatalogText::valueText(*layer.options, id, owner));
        }
    }
    QStringList regions;
    for (auto it = layer.regionsByPos.cbegin(); it != layer.regionsByPos.cend(); ++it) {
        const auto* shape = dynamic_cast<const TestRegion*>(it.value());
        regions.append(QStringLiteral("%1@%2:%3:x%4%5")
                           .arg(it.value()->regionid)
                           .arg(it.key())
                           .arg(QLatin1String(it.value()->regionText()))
                           .arg(shape ? shape->x : 0.0)
                           .arg(it.value()->invertsAlpha() ? QStringLiteral(":inv") : QString()));
    }
    bool indexed = layer.regions.size() == layer.regionsByPos.size();
    for (auto it = layer.regionsByPos.cbegin(); it != layer.regionsByPos.cend(); ++it)
        indexed = indexed && it.value()->regionpos == it.key()
            && layer.regions.value(it.value()->regionid) == it.value();
    return QStringLiteral("%1 '%2' %3 cr=%4 {%5} [%6]%7")
        .arg(layer.layerId)
        .arg(layer.name.toQString())
        .arg(layer.enabled() ? QStringLiteral("on") : QStringLiteral("off"))
        .arg(layer.curRegion)
        .arg(options.join(QLatin1Char(',')))
        .arg(regions.join(QLatin1Char(' ')))
        .arg(indexed ? QString() : QStringLiteral(" !index"));
}

QString describe(const Settings& settings)
{
    QStringList parts{QStringLiteral("cur=%1").arg(settings.curLayer)};
    for (auto it = settings.layersByPos.cbegin(); it != settings.layersByPos.cend(); ++it)
        parts.append(QStringLiteral("@%1 ").arg(it.key()) + describeLayer(*it.value()));
    bool indexed = settings.layers.size() == settings.layersByPos.size();
    int expected = 0;
    for (auto it = settings.layersByPos.cbegin(); it != settings.layersByPos.cend(); ++it)
        indexed = indexed && it.key() == expected++ && it.value()->layerPos == it.key()
            && settings.layers.value(it.value()->layerId) == it.value();
    if (!indexed)
        parts.append(QStringLiteral("!index"));
    return parts.join(QStringLiteral(" | "));
}

SettingsLayer* newLayer(int id, int pos)
{
    QMap<int, SettingsRegion*> none;
    auto* layer = new SettingsLayer(new OptionList(true), none);
    layer->layerId = id;
    layer->layerPos = pos;
    return layer;
}

SettingsLayer* changeLayer(int id, int pos)
{
    auto* layer = new SettingsLayer();
    layer->layerId = id;
    layer->layerPos = pos;
    layer->curRegion = -1;
    return layer;
}

OptionList& optionsOf(SettingsLayer* layer)
{
    if (!layer->options)
        layer->options = new OptionList(true);
    return *layer->options;
}

QStringList checkChange(const Settings& before, const Settings& change, bool merge,
                        QString* after)
{
    QStringList failures;
    const QString was = describe(before);
    Settings applied(&before);
    applied.update(&change, merge);
    const QString is = describe(applied);
    if (after)
        *after = is;
    auto expect = [&failures](const char* way, const Settings& result, const QString& wanted) {
        const QString got = describe(result);
        if (got != wanted)
            failures.append(QStringLiteral("%1:\n  got  %2\n  want %3")
                                .arg(QLatin1String(way), got, wanted));
    };
    auto applyTo = [](const Settings& state, const Settings& step) {
        auto result = std::make_unique<Settings>(&state);
        result->update(&step, false);
        return result;
    };

    Settings undo(false);
    undo.inverse(&before, &change);
    expect("inverse", *applyTo(applied, undo), was);

    Settings step(false);
    step.diff(&before, &applied);
    expect("diff", *applyTo(before, step), is);

    Settings redo(false);
    redo.forward(&before, &change, merge);
    expect("forward", *applyTo(before, redo), is);

    // A history step's change, as rows: rebuilt from the values it redoes,
    // from the old values it undoes.
    auto checkRows = [&](const char* form, const Settings& stepChange) {
        NewSettingsItemMap rows;
        stepChange.toSettingsItems(rows, DbID(1, 42), true, &before);
        // Written to the catalog in map order and read back in that order, a
        // key's rows come back in the opposite order.
        NewSettingsItemMap reread;
        for (auto it = rows.cbegin(); it != rows.cend(); ++it)
            reread.insert(it.key(), it.value());
        for (const NewSettingsItemMap* stored : {&rows, &reread}) {
            const QString order = stored == &rows ? QString() : QStringLiteral(" reread");
            Settings redoRows(false);
            redoRows.fromSettingsItems(*stored, false, true);
            expect(qPrintable(QStringLiteral("redo from%1 rows of %2").arg(order, QLatin1String(form))),
                   *applyTo(before, redoRows), is);
            Settings undoRows(false);
            undoRows.fromSettingsItems(*stored, false, false);
            expect(qPrintable(QStringLiteral("undo from%1 rows of %2").arg(order, QLatin1String(form))),
                   *applyTo(applied, undoRows), was);
        }
    };
    checkRows("forward", redo);

    // The change a merged history step keeps: only what differs.
    Settings narrow(false);
    narrow.narrowDiff(&before, &applied);
    expect("narrow diff", *applyTo(before, narrow), is);
    Settings narrowUndo(false);
    narrowUndo.inverse(&before, &narrow);
    expect("inverse of the narrow diff", *applyTo(applied, narrowUndo), was);
    checkRows("narrow diff", narrow);
    return failures;
}

MessageCapture::MessageCapture()
{
    QMutexLocker locker(&g_captureLock);
    g_captured.clear();
    g_previous = qInstallMessageHandler(captureMessage);
}

MessageCapture::~MessageCapture()
{
    qInstallMessageHandler(g_previous);
}

QStringList MessageCapture::lines() const
{
    QMutexLocker locker(&g_captureLock);
    return g_captured;
}

} // namespace settingstest
