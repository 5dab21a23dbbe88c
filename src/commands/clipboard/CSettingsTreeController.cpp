#include "commands/clipboard/CSettingsTreeController.h"

#include "commands/clipboard/CSettingsTreeModel.h"
#include "commands/clipboard/ISettingsTreeView.h"
#include "commands/selection/Commander.h"
#include "cameras/base/CameraReader.h"
#include "core/state/Globals.h"
#include "library/versions/CameraReaderAsset.h"
#include "library/versions/DefaultSettingsFiles.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "options/Array2D.h"
#include "options/BModulator.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/threads/AutoUser.h"

#include <QCoreApplication>
#include <QDebug>

#include <algorithm>
#include <cmath>

namespace {

// The option table holds its groups translated in this context.
QString settingsTreeGroup(const char* group)
{
    return QCoreApplication::translate("QObject", group);
}

bool settingsTreeLess(const QString& a, const QString& b)
{
    return a.toLower() < b.toLower();
}

template <typename Array>
bool settingsTreeArraysEqual(const Array& a, const Array& b)
{
    if (a.rows != b.rows || a.cols != b.cols)
        return false;
    const int cells = int(a.rows) * int(a.cols);
    for (int i = 0; i < cells; ++i) {
        const auto x = a.data[i];
        const auto y = b.data[i];
        // A NaN cell never equals anything, itself included.
        if (!(x == y))
            return false;
    }
    return true;
}

// Whether a variant value present in a layer starts checked against the
// reference value.
bool settingsTreeVariantDiffers(const QVariant& value, const QVariant& reference, const QString& displayName)
{
    const QByteArray type = value.typeName() ? QByteArray(value.typeName()) : QByteArray();
    if (type == "int2Array") {
        if (!reference.canConvert<int2Array>() || QByteArray(reference.typeName()) != type)
            return true;
        return !settingsTreeArraysEqual(value.value<int2Array>(), reference.value<int2Array>());
    }
    if (type == "float2Array" || type == "double2Array") {
        if (QByteArray(reference.typeName()) != type)
            return true;
        return !settingsTreeArraysEqual(value.value<float2Array>(), reference.value<float2Array>());
    }
    if (value == reference)
        return false;
    qDebug().noquote() << QStringLiteral("\"%1\" value: %2, default: %3")
                              .arg(displayName, value.toString(), reference.toString());
    return true;
}

} // namespace

CSettingsTreeController::CSettingsTreeController(ISettingsTreeView* view, QObject* parent)
    : QObject(parent)
{
    m_reference = programDefaults();
    if (view)
        m_views.append(view);
    Commander* hub = Commander::instance();
    if (hub->hotness())
        setVersion(hub->hotness(), nullptr);
    connect(hub, &Commander::hotnessChanged, this,
            qOverload<const AssetPtr<VersionAsset>&>(&CSettingsTreeController::setVersion));
}

CSettingsTreeController::~CSettingsTreeController()
{
    stopFollowing();
    qDeleteAll(m_roots);
    delete m_reference;
}

Settings* CSettingsTreeController::programDefaults()
{
    auto* defaults = new Settings(true);
    SettingsLayer* base = defaults->layerByID(Settings::kBaseLayerId);
    if (globals && globals->defaultSettings)
        *base->options = *globals->defaultSettings;
    else
        *base->options = OptionList(false);
    defaults->curLayer = Settings::kBaseLayerId;
    return defaults;
}

Settings* CSettingsTreeController::defaultsFor(const AssetPtr<VersionAsset>& version)
{
    BString file;
    const AssetPtr<ImageMasterAsset> master(version ? version->imageMaster() : BaseAssetPtr());
    if (master) {
        AutoUser user;
        const AssetPtr<CameraReaderAsset> reader = master->cameraReaderAsset();
        if (reader && reader->waitBlock(user) == 0 && reader->valid() && reader->reader) {
            const bool raw = reader->reader->isRAW();
            file = defaultsName(reader, raw);
            if (raw && !defaultsExists(file))
                file = defaultsName(reader, false);
        }
    }
    if (!file.isEmpty() && defaultsExists(file)) {
        // The reader adds the file's layers, its base layer among them.
        auto* loaded = new Settings(false);
        if (loadDefaults(loaded, file) == 0 && loaded->layerByID(Settings::kBaseLayerId))
            return loaded;
        delete loaded;
    }
    return programDefaults();
}

void CSettingsTreeController::replaceReference(Settings* reference)
{
    delete m_reference;
    m_reference = reference;
}

void CSettingsTreeController::stopFollowing()
{
    if (!m_version)
        return;
    if (m_version->hasSettingsAsset())
        removeAsset(BaseAssetPtr(m_version->settingsAsset().get()));
    removeAsset(BaseAssetPtr(m_version.get()));
    m_version = AssetPtr<VersionAsset>();
}

void CSettingsTreeController::setVersion(const AssetPtr<VersionAsset>& version, Settings* settings)
{
    stopFollowing();
    m_version = version;
    if (!m_version)
        return;
    addAsset(BaseAssetPtr(m_version.get()), 0);
    AutoUser user;
    AssetPtr<SettingsAsset> settingsAsset;
    if (m_version->waitBlockHere(user) == 0) {
        settingsAsset = m_version->settingsAsset();
        if (settingsAsset) {
            addAsset(BaseAssetPtr(settingsAsset.get()), 0);
            if (settingsAsset->waitBlockHere(user) != 0)
                settingsAsset = AssetPtr<SettingsAsset>();
        }
    }

    replaceReference(defaultsFor(m_version));

    if (settings) {
        settingsChanged(settingsAsset, m_version, settings, false);
        return;
    }
    if (!settingsAsset) {
        qDebug() << "CSettingsTreeController::setVersion - Error the version's settings cannot be had";
        return;
    }
    settingsChanged(settingsAsset, m_version, &settingsAsset->settings, false);
}

void CSettingsTreeController::setImportSettings(Settings* reference)
{
    // Without a reference every option present in the shown settings
    // starts checked: a base layer that holds no option.
    replaceReference(reference ? new Settings(reference) : new Settings(true));
    if (m_version && m_version->hasSettingsAsset()) {
        const AssetPtr<SettingsAsset> settingsAsset = m_version->settingsAsset();
        settingsChanged(settingsAsset, m_version, &settingsAsset->settings, false);
    }
}

void CSettingsTreeController::settingsChanged(const AssetPtr<SettingsAsset>& settingsAsset,
                                              const AssetPtr<VersionAsset>& version, Settings* settings, bool before)
{
    Q_UNUSED(settingsAsset)
    Q_UNUSED(version)
    if (before)
        return;
    createSettingsMaps(settings);
    for (ISettingsTreeView* view : qAsConst(m_views)) {
        if (view->isShownView()) {
            view->layersChanged();
            view->dataChanged(getRootItem(), getRootItem());
        }
    }
}

void CSettingsTreeController::addView(ISettingsTreeView* view)
{
    if (view && !m_views.contains(view))
        m_views.append(view);
}

void CSettingsTreeController::removeView(ISettingsTreeView* view)
{
    m_views.removeAll(view);
}

void CSettingsTreeController::createSettingsMaps(Settings* settings)
{
    if (!settings)
        return;
    m_settings = settings;
    SettingsLayer* referenceLayer = m_reference ? m_reference->layerByID(Settings::kBaseLayerId) : nullptr;
    const OptionList* reference = referenceLayer ? referenceLayer->options : nullptr;
    m_groupMaps.clear();

    const QString curvesGroup = settingsTreeGroup("Curves");
    const QString whiteBalanceGroup = settingsTreeGroup("White Balance");
    // Metadata groups never start checked: a preset or copy made from a
    // photo must not carry its caption or position along unasked. The table
    // holds its groups translated, so they are recognised in that form in
    // every language.
    const QStringList neverChecked = {settingsTreeGroup("GPS"), settingsTreeGroup("IPTC"),
                                      settingsTreeGroup("Metadata")};

    int position = 0;
    for (SettingsLayer* layer : qAsConst(settings->layersByPos)) {
        QMultiMap<QString, CSettingsInfo> groups;
        bool curvesMerged = false;
        bool customKelvin = false;
        const OptionList* list = layer ? layer->options : nullptr;
        const OptionTable* table = list ? list->constTable() : nullptr;
        const int slotCount = table ? table->count() : 0;
        for (int slot = 0; slot < slotCount; ++slot) {
            const OptionTable::BaseNode* node = table->node(slot);
            if (!node || (node->flags & (OptInternal | OptHidden)))
                continue;
            const int id = node->id;
            const int owner = node->owner;
            CSettingsInfo info(id, owner, node->name, node->displayName, node->description);
            const bool present = list->contains(slot);
            const bool referenceHas = reference && reference->contains(id, owner);
            bool ok = false;
            bool refOk = false;
            bool checked = false;
            switch (node->type) {
            case OptionTable::eInt: {
                const int value = list->getInt(id, owner, ok);
                info.value = value;
                checked = present && (!referenceHas || reference->getInt(id, owner, refOk) != value);
                if (id == FactoryOption::whitetype && owner == 0 && value == 7 && present)
                    customKelvin = true;
                break;
            }
            case OptionTable::eDouble: {
                const double value = list->getDouble(id, owner, ok);
                info.value = value;
                checked = present && (!referenceHas || reference->getDouble(id, owner, refOk) != value);
                break;
            }
            case OptionTable::eBool: {
                const bool value = list->getBool(id, owner, ok);
                info.value = value;
                checked = present && (!referenceHas || reference->getBool(id, owner, refOk) != value);
                break;
            }
            case OptionTable::eString: {
                const QString value = list->getString(id, owner, ok).toQString();
                info.value = value;
                checked = present
                    && (!referenceHas || reference->getString(id, owner, refOk).toQString() != value);
                break;
            }
            case OptionTable::eVariant: {
                const QVariant value = list->getVariant(id, owner, ok);
                info.value = value;
                if (present)
                    checked = !referenceHas
                        || settingsTreeVariantDiffers(value, reference->getVariant(id, owner, refOk),
                                                      node->displayName);
                break;
            }
            default:
                info.value = QVariant();
                break;
            }
            if (neverChecked.contains(node->group) || (id == FactoryOption::autorotate && owner == 0))
                checked = false;
            info.enabled = checked;
            info.initiallyChecked = checked;

            if (!checked && m_blankUnchecked) {
                info.value = QString();
            } else if (const QString shown = BModulator::displayString(info.value, node->name).toQString();
                       !shown.isNull()) {
                info.value = shown;
            }

            if (!present && position != 0)
                continue;
            const bool curvesOption = node->name == QLatin1String("curves_m_cx")
                || node->name == QLatin1String("curves_m_cy") || node->name == QLatin1String("curves_m_cn");
            if (node->group != curvesGroup || !curvesOption) {
                groups.insert(node->group, info);
            } else if (!curvesMerged) {
                CSettingsInfo merged(kMergedCurvesId, 0, QStringLiteral("curves_m_cn"),
                                     QCoreApplication::translate("CSettingsTreeController", "Channel Curves"),
                                     QCoreApplication::translate("CSettingsTreeController",
                                                                 "Curve adjustment for RGB, Red, Green, and Blue"));
                merged.value = QCoreApplication::translate("CSettingsTreeController", "Curve Points");
                merged.enabled = checked;
                merged.initiallyChecked = checked;
                groups.insert(curvesGroup, merged);
                curvesMerged = true;
            }
        }
        if (customKelvin) {
            // A custom Kelvin balance is made of its temperature and tint.
            QList<CSettingsInfo> balance = groups.values(whiteBalanceGroup);
            for (CSettingsInfo info : balance) {
                if (info.owner != 0 || (info.id != FactoryOption::kelvin && info.id != FactoryOption::tint))
                    continue;
                groups.remove(whiteBalanceGroup, info);
                info.enabled = true;
                groups.insert(whiteBalanceGroup, info);
            }
        }
        m_groupMaps.append(groups);
        ++position;
    }
    m_currentLayer = settings->layersByPos.isEmpty() ? -1 : 0;
    createSettingsItems();
}

void CSettingsTreeController::createSettingsItems()
{
    if (m_model)
        m_model->beginModelReset();
    qDeleteAll(m_roots);
    m_roots.clear();
    for (const QMultiMap<QString, CSettingsInfo>& groups : qAsConst(m_groupMaps)) {
        auto* root = new CSettingsItem(CSettingsInfo());
        m_roots.append(root);
        QStringList names = groups.uniqueKeys();
        std::sort(names.begin(), names.end(), settingsTreeLess);
        for (const QString& name : qAsConst(names)) {
            auto* group = new CSettingsItem(CSettingsInfo(0, 0, name, name, name));
            root->addChild(group);
            QList<CSettingsInfo> options = groups.values(name);
            std::stable_sort(options.begin(), options.end());
            for (const CSettingsInfo& option : qAsConst(options))
                group->addChild(new CSettingsItem(option));
        }
    }
    if (m_model)
        m_model->endModelReset();
}

CSettingsItem* CSettingsTreeController::getRootItem()
{
    if (m_currentLayer < 0 || m_currentLayer >= m_roots.size())
        return nullptr;
    return m_roots.at(m_currentLayer);
}

void CSettingsTreeController::notifyAll(CSettingsItem* first, CSettingsItem* last)
{
    for (ISettingsTreeView* view : qAsConst(m_views))
        view->dataChanged(first, last);
}

void CSettingsTreeController::setItemEnabled(CSettingsItem* item, Qt::CheckState state)
{
    if (!item)
        return;
    item->setEnabled(state);
    notifyAll(item, item);
}

QStringList CSettingsTreeController::layerNames()
{
    if (m_layerChoice) {
        return {QCoreApplication::translate("CSettingsTreeController", "Heal/Clone"),
                QCoreApplication::translate("CSettingsTreeController", "All"),
                QCoreApplication::translate("CSettingsTreeController", "Current"),
                QCoreApplication::translate("CSettingsTreeController", "None")};
    }
    QStringList names;
    if (!m_settings)
        return names;
    const QList<SettingsLayer*> byPosition = m_settings->layersByPos.values();
    for (int i = 1; i < byPosition.size(); ++i)
        names << (byPosition.at(i) ? byPosition.at(i)->name.toQString() : QString());
    return names;
}

void CSettingsTreeController::setupLayerPosCheckStateMap()
{
    m_layerStates.clear();
    const int count = layerNames().size();
    for (int i = 0; i < count; ++i)
        m_layerStates.insert(i, Qt::Unchecked);
    notifyAll(nullptr, nullptr);
}

namespace {

// The layer-selection index of each layer choice in layer-choice mode.
int settingsTreeChoiceIndex(CopyLayerChoice::CopyLayers choice)
{
    switch (choice) {
    case CopyLayerChoice::HealCloneLayer:
        return 0;
    case CopyLayerChoice::AllLayers:
        return 1;
    case CopyLayerChoice::CurrentLayer:
        return 2;
    default:
        return 3;
    }
}

CopyLayerChoice::CopyLayers settingsTreeChoiceOf(int index)
{
    switch (index) {
    case 0:
        return CopyLayerChoice::HealCloneLayer;
    case 1:
        return CopyLayerChoice::AllLayers;
    case 2:
        return CopyLayerChoice::CurrentLayer;
    default:
        return CopyLayerChoice::NoLayer;
    }
}

} // namespace

void CSettingsTreeController::setLayerStates(int checkedIndex)
{
    const int count = layerNames().size();
    for (int i = 0; i < count; ++i)
        m_layerStates.insert(i, (checkedIndex == kAllLayers || i == checkedIndex) ? Qt::Checked : Qt::Unchecked);
}

void CSettingsTreeController::copySetSelectedLayer(CopyLayers choice)
{
    if (!m_layerChoice)
        return;
    const int known = (choice >= CopyLayerChoice::NoLayer && choice <= CopyLayerChoice::HealCloneLayer)
        ? choice
        : CopyLayerChoice::NoLayer;
    setLayerStates(settingsTreeChoiceIndex(CopyLayers(known)));
}

CopyLayerChoice::CopyLayers CSettingsTreeController::copySetSelectedLayer() const
{
    if (!m_layerChoice)
        return CopyLayerChoice::NoLayer;
    for (auto it = m_layerStates.cbegin(); it != m_layerStates.cend(); ++it) {
        if (it.value() == Qt::Checked)
            return settingsTreeChoiceOf(it.key());
    }
    return CopyLayerChoice::NoLayer;
}

void CSettingsTreeController::enableAll()
{
    CSettingsItem* root = getRootItem();
    if (root) {
        for (CSettingsItem* group : qAsConst(root->children))
            group->setEnabled(Qt::Checked);
    }
    setLayerStates(m_layerChoice ? settingsTreeChoiceIndex(CopyLayerChoice::AllLayers) : kAllLayers);
    notifyAll(root, root);
}

void CSettingsTreeController::enableNone()
{
    CSettingsItem* root = getRootItem();
    if (root) {
        for (CSettingsItem* group : qAsConst(root->children))
            group->setEnabled(Qt::Unchecked);
    }
    setLayerStates(m_layerChoice ? settingsTreeChoiceIndex(CopyLayerChoice::NoLayer) : kNoLayers);
    notifyAll(root, root);
}

void CSettingsTreeController::resetEnabled()
{
    CSettingsItem* root = getRootItem();
    if (root) {
        for (CSettingsItem* group : qAsConst(root->children)) {
            for (CSettingsItem* option : qAsConst(group->children))
                option->setEnabled(option->info.initiallyChecked ? Qt::Checked : Qt::Unchecked);
        }
    }
    notifyAll(root, root);
}

namespace {

// The rotation group checked except the automatic rotation, which follows
// each photo's own orientation.
void settingsTreeRotationButAuto(CSettingsItem* group)
{
    group->setEnabled(Qt::Checked);
    for (CSettingsItem* option : qAsConst(group->children))
        option->setEnabled(option->info.name == QLatin1String("autorotate") ? Qt::Unchecked : Qt::Checked);
}

} // namespace

void CSettingsTreeController::enableAllButRotation()
{
    CSettingsItem* root = getRootItem();
    if (root) {
        const QString rotation = settingsTreeGroup("Rotation");
        const QString iptc = settingsTreeGroup("IPTC");
        for (CSettingsItem* group : qAsConst(root->children)) {
            if (group->info.name == rotation) {
                settingsTreeRotationButAuto(group);
                continue;
            }
            group->setEnabled(Qt::Checked);
            if (group->info.name != iptc)
                continue;
            for (CSettingsItem* option : qAsConst(group->children)) {
                if (option->info.name == QLatin1String("Date") || option->info.name == QLatin1String("DigitizedDateTime"))
                    option->setEnabled(Qt::Unchecked);
            }
        }
    }
    notifyAll(root, root);
}

void CSettingsTreeController::enableForCopyAllSettings()
{
    CSettingsItem* root = getRootItem();
    const OptionList* source = sourceOptions();
    const OptionTable* table = source ? source->constTable() : nullptr;
    if (root) {
        const QString rotation = settingsTreeGroup("Rotation");
        const QStringList metadata = {settingsTreeGroup("IPTC"), settingsTreeGroup("GPS"),
                                      settingsTreeGroup("Metadata")};
        for (CSettingsItem* group : qAsConst(root->children)) {
            if (group->info.name == rotation) {
                settingsTreeRotationButAuto(group);
                continue;
            }
            if (metadata.contains(group->info.name)) {
                group->setEnabled(Qt::Unchecked);
                continue;
            }
            group->setEnabled(Qt::Checked);
            for (CSettingsItem* option : qAsConst(group->children)) {
                const int slot = table ? table->lookUp(option->info.id, option->info.owner) : -1;
                const OptionTable::BaseNode* node = slot >= 0 ? table->node(slot) : nullptr;
                if (node && (node->flags & OptMetadata))
                    option->setEnabled(Qt::Unchecked);
            }
        }
    }
    notifyAll(root, root);
}

void CSettingsTreeController::enableForSpecificSettings(Settings* copySetSettings)
{
    if (!copySetSettings)
        return;
    enableNone();
    if (m_currentLayer < 0)
        return;
    const QList<SettingsLayer*> byPosition = copySetSettings->layersByPos.values();
    if (m_currentLayer >= byPosition.size() || !byPosition.at(m_currentLayer))
        return;
    const OptionList* wanted = byPosition.at(m_currentLayer)->options;
    CSettingsItem* root = getRootItem();
    if (!wanted || !root)
        return;
    for (CSettingsItem* group : qAsConst(root->children)) {
        for (CSettingsItem* option : qAsConst(group->children)) {
            if (wanted->contains(option->info.id, option->info.owner))
                option->setEnabled(Qt::Checked);
        }
    }
    notifyAll(root, root);
}

OptionList* CSettingsTreeController::sourceOptions() const
{
    if (!m_settings || m_currentLayer < 0)
        return nullptr;
    const QList<SettingsLayer*> byPosition = m_settings->layersByPos.values();
    if (m_currentLayer >= byPosition.size() || !byPosition.at(m_currentLayer))
        return nullptr;
    return byPosition.at(m_currentLayer)->options;
}
