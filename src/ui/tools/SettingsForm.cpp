#include "ui/tools/SettingsForm.h"

#include "cameras/base/CameraReader.h"
#include "commands/selection/Commander.h"
#include "commands/selection/SelectionList.h"
#include "core/state/Globals.h"
#include "exif/ExifList.h"
#include "lens/LensDB.h"
#include "library/versions/CameraReaderAsset.h"
#include "library/versions/ExifAsset.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "options/BModulator.h"
#include "options/OptionList.h"
#include "options/OptionListXmp.h"
#include "options/OptionTable.h"
#include "plugins/PluginManager.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/threads/GuiRequestor.h"
#include "ui/base/ZandrelStyle.h"
#include "ui/widgets/CColorWell.h"
#include "ui/tools/CustomWidgetFactory.h"
#include "ui/tools/OptionBot.h"
#include "ui/tools/SettingsReceiver.h"
#include "ui/tools/SettingsWindow.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPalette>
#include <QProgressBar>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>

namespace {

std::function<SelectionList*()>& formSelectionLookup()
{
    static std::function<SelectionList*()> lookup;
    return lookup;
}

const char kFormDragType[] = "application/tarvel";
// Spin boxes whose value differs from the reference show it in white.
const char kChangedStyle[] = "color:#FFFFFF";

QString formOptionName(const QObject* object)
{
    const QString name = object->objectName();
    const int cut = name.lastIndexOf(QLatin1Char('_'));
    return cut < 0 ? QString() : name.left(cut);
}

// The owner of a plug-in group name: 0 for none, negative when no loaded
// plug-in registered the group.
int formGroupOwner(const QString& group)
{
    if (group.isEmpty())
        return 0;
    const PluginGroupNames* names = PluginGroupNames::installed();
    const int owner = names ? names->groupId(group) : -1;
    return owner < 0 ? -1 : owner;
}

unsigned formOptionFlags(const BaseOptionList& list, int id, int owner)
{
    const OptionTable* table = list.constTable();
    const OptionTable::BaseNode* node = table ? table->node(table->lookUp(id, owner)) : nullptr;
    return node ? node->flags : 0;
}

template <typename Visit>
void forEachBoundWidget(QWidget* root, int owner, Visit visit)
{
    const OptionList* defaults = globals ? globals->referenceOptions : nullptr;
    if (!root || !defaults)
        return;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        const QString name = formOptionName(widget);
        if (name.isEmpty())
            continue;
        const int id = defaults->idFromName(name, owner);
        if (id >= 0 && defaults->contains(id, owner))
            visit(widget, *defaults, id);
    }
}

AssetPtr<ImageMasterAsset> formMasterOf(const AssetPtr<VersionAsset>& version)
{
    return version ? AssetPtr<ImageMasterAsset>(BaseAssetPtr(version->imageMaster())) : AssetPtr<ImageMasterAsset>();
}

} // namespace

SettingsForm::SettingsForm(QString path, QWidget* parent, Qt::WindowFlags flags, bool)
    : QFrame(parent, flags), m_receiver(std::make_unique<SettingsReceiver>()), m_formPath(std::move(path))
{
    construct(parent);
}

SettingsForm::SettingsForm(QWidget* parent, Qt::WindowFlags flags) : QFrame(parent, flags)
{
    construct(parent);
}

SettingsForm::SettingsForm(QStringList, QWidget* parent, Qt::WindowFlags flags) : QFrame(parent, flags)
{
    construct(parent);
}

SettingsForm::~SettingsForm()
{
    dropVersion();
}

void SettingsForm::setSelectionLookup(std::function<SelectionList*()> lookup)
{
    formSelectionLookup() = std::move(lookup);
}

void SettingsForm::construct(QWidget*)
{
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    if (globals && globals->style)
        globals->style->applyTo(this);
    setFrameShape(QFrame::NoFrame);
    Commander* hub = Commander::instance();
    connect(hub, &Commander::hotnessChanged, this, &SettingsForm::hotnessChanged);
    connect(hub, &Commander::hotnessVisibilityChanged, this, [this](bool) { updateHotnessVisibility(); });
    m_referenceOptions = std::make_unique<OptionList>(false);
    if (m_formPath.isEmpty() || !m_receiver)
        return;

    auto* layout = new QHBoxLayout(this);
    QFile file(m_formPath);
    if (file.open(QIODevice::ReadOnly)) {
        m_rootWidget = CustomWidgetFactory::loadForm(&file, QFileInfo(m_formPath).absoluteDir(), this);
    }
    if (!m_rootWidget) {
        // The rest of the form works without a root widget: it shows and
        // sends nothing.
        qDebug().noquote() << QStringLiteral("SettingsForm::SettingsForm() - could not load the form \"%1\"")
                                  .arg(m_formPath);
        return;
    }
    m_rootWidget->setAutoFillBackground(true);
    m_rootWidget->setContentsMargins(0, 0, 0, 0);
    m_rootWidget->installEventFilter(this);
    for (QWidget* child : m_rootWidget->findChildren<QWidget*>()) {
        if (qobject_cast<QLineEdit*>(child) || qobject_cast<QLabel*>(child) || qobject_cast<QSlider*>(child))
            child->installEventFilter(this);
    }
    QPalette palette;
    palette.setColor(QPalette::AlternateBase, QColor(73, 73, 73));
    m_rootWidget->setPalette(palette);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_rootWidget);
    setObjectName(m_rootWidget->windowTitle());
    setAcceptDrops(true);

    QString pluginName;
    for (QObject* at = m_rootWidget; at && !qobject_cast<SettingsWindow*>(at); at = at->parent()) {
        pluginName = at->property("TARVEL_PLUGIN_NAME").toString();
        if (!pluginName.isEmpty())
            break;
    }
    if (!pluginName.isEmpty()) {
        PluginManager* manager = PluginManager::instance();
        if (!manager || !manager->lib(pluginName))
            return;
    } else {
        prepareLensCombos();
    }
    setupToolTips();

    const AssetPtr<VersionAsset> hot = Commander::instance()->hotness();
    if (!hot)
        return;
    const quint64 generation = m_generation;
    m_version = hot;
    addAsset(BaseAssetPtr(hot.get()), 0);
    AutoUser versionUser;
    GuiRequestor::instance()->blockGui(BaseAssetPtr(hot.get()), versionUser, nullptr);
    const AssetPtr<SettingsAsset> settings = hot->settingsAsset();
    if (!stillShowing(generation) || !settings)
        return;
    addAsset(BaseAssetPtr(settings.get()), 0);
    AutoUser user;
    settings->waitBlock(user);
    const AssetPtr<ImageMasterAsset> master = formMasterOf(hot);
    if (master) {
        master->waitBlock(user);
        if (const AssetPtr<ExifAsset> exif = master->exifAsset())
            exif->waitBlock(user);
    }
    if (!stillShowing(generation))
        return;
    m_loading = true;
    settingsChanged(settings, hot, &settings->settings, false);
    m_loading = false;
}

int SettingsForm::formOwner() const
{
    return m_rootWidget ? formGroupOwner(m_rootWidget->property("TARVEL_PLUGIN_GROUP").toString()) : -1;
}

void SettingsForm::prepareLensCombos()
{
    LensDB* lenses = globals ? globals->lensDB : nullptr;
    if (!lenses)
        return;
    struct Combo
    {
        const char* name;
        const char* placeholder;
    };
    const Combo combos[] = {{"profilemake_combo", "Manufacturer"}, {"profilemodel_combo", "Model"},
                            {"profilelens_combo", "Lens"}};
    for (const Combo& c : combos) {
        auto* combo = m_rootWidget->findChild<QComboBox*>(QString::fromLatin1(c.name));
        if (!combo)
            continue;
        const QSignalBlocker blocker(combo);
        const QString placeholder = QCoreApplication::translate("SettingsReceiver", c.placeholder);
        if (combo == m_rootWidget->findChild<QComboBox*>(QStringLiteral("profilemake_combo"))) {
            combo->clear();
            combo->addItem(placeholder);
            QStringList makers;
            lenses->getMakers(makers);
            combo->addItems(makers);
        } else {
            combo->insertItem(0, placeholder);
        }
    }
}

void SettingsForm::dropVersion()
{
    if (!m_version)
        return;
    removeAsset(BaseAssetPtr(m_version.get()));
    if (const AssetPtr<SettingsAsset> settings = m_version->settingsAsset())
        removeAsset(BaseAssetPtr(settings.get()));
    if (const AssetPtr<ImageMasterAsset> master = formMasterOf(m_version)) {
        removeAsset(BaseAssetPtr(master.get()));
        if (const AssetPtr<CameraReaderAsset> reader = master->existingCameraReaderAsset())
            removeAsset(BaseAssetPtr(reader.get()));
        if (const AssetPtr<ExifAsset> exif = master->exifAsset())
            removeAsset(BaseAssetPtr(exif.get()));
    }
    m_version = AssetPtr<VersionAsset>();
}

void SettingsForm::hotnessChanged(AssetPtr<VersionAsset> newhot)
{
    if (!m_rootWidget) {
        qDebug("Null widget in SettingsForm::hotnessChanged()");
        return;
    }
    const quint64 generation = ++m_generation;
    dropVersion();
    m_version = newhot;
    m_showingLayer = false;
    enableEditing(true);
    if (!newhot)
        return;

    addAsset(BaseAssetPtr(newhot.get()), 0);
    const AssetPtr<SettingsAsset> settings = newhot->settingsAsset();
    if (!settings)
        return;
    addAsset(BaseAssetPtr(settings.get()), 0);
    AutoUser user;
    settings->waitBlock(user);
    // A newer hot version arrived while this one was waited for: it fills
    // the form, and this fill must not write over it.
    if (!stillShowing(generation))
        return;
    {
        SettingsDataLocker locked(settings.get());
        const SettingsLayer* base = settings->settings.layerByID(0);
        if (base && base->options) {
            m_referenceOptions->setInt(QStringLiteral("kelvin"), 0, base->options->getInt(QStringLiteral("okelvin")));
            m_referenceOptions->setInt(QStringLiteral("tint"), 0, base->options->getInt(QStringLiteral("otint")));
        }
    }

    const AssetPtr<ImageMasterAsset> master = formMasterOf(newhot);
    if (master) {
        addAsset(BaseAssetPtr(master.get()), 0);
        master->waitBlock(user);
        if (!stillShowing(generation))
            return;
        if (const AssetPtr<CameraReaderAsset> reader = master->cameraReaderAsset()) {
            addAsset(BaseAssetPtr(reader.get()), 0);
            reader->waitBlock(user);
        }
        if (!stillShowing(generation))
            return;
        if (const AssetPtr<ExifAsset> exif = master->exifAsset()) {
            addAsset(BaseAssetPtr(exif.get()), 0);
            exif->waitBlock(user);
        }
        if (!stillShowing(generation))
            return;
    }

    std::unique_ptr<Settings> shown;
    {
        SettingsDataLocker locked(settings.get());
        const SettingsLayer* base = settings->settings.layerByID(0);
        if (!base || !base->options) {
            qDebug("SettingsForm::hotnessChanged() - no options on the main layer");
            return;
        }
        shown = std::make_unique<Settings>(settings->settings);
    }
    m_receiver->PopulateLensCorrectionControls(m_rootWidget);
    if (!stillShowing(generation))
        return;

    m_loading = true;
    SettingsLayer* current = shown->layerByID(shown->curLayer);
    if (!current) {
        qDebug("SettingsForm::hotnessChanged() - invalid current settings layer");
        m_loading = false;
        return;
    }
    if (current->options) {
        if (OptionList* merged = current->options->mergedWithDefault()) {
            delete current->options;
            current->options = merged;
        }
    }
    settingsChanged(settings, newhot, shown.get(), false);
    m_loading = false;
    if (master && !master->fileExists)
        enableEditing(false);
}

void SettingsForm::settingsChanged(const AssetPtr<SettingsAsset>& asset, const AssetPtr<VersionAsset>& version,
                                   Settings* settings, bool before)
{
    if (!m_rootWidget || before || !asset)
        return;
    const int owner = formOwner();
    if (owner < 0)
        return;
    AutoUser user;
    asset->waitBlock(user);

    int layer = 0;
    std::unique_ptr<Settings> current;
    {
        // Workers read the settings meanwhile; the fallback to the base
        // layer is a change of them like any other.
        SettingsDataLocker locked(asset.get());
        Settings& live = asset->settings;
        layer = live.curLayer;
        if (!live.layerByID(layer)) {
            live.curLayer = 0;
            layer = 0;
        }
        current = std::make_unique<Settings>(live);
    }
    ExifList* exif = m_loading ? loadingExif() : nullptr;
    const QObjectList controls = m_rootWidget->children();

    const SettingsLayer* changed = settings ? settings->layerByID(layer) : nullptr;
    if (changed && changed->removedOptions) {
        resetDisplay(asset, *current, layer, exif);
    } else if (!changed && !m_loading && m_shownLayer == layer) {
        // A change of another layer: nothing shown changes.
    } else {
        const Settings& shown = changed || m_loading ? *settings : *current;
        if (m_shownLayer == layer || shown.layers.isEmpty())
            settingsChanged(owner, const_cast<Settings*>(&shown), controls, layer, exif, asset);
        else
            resetDisplay(asset, shown, layer, exif);
    }

    m_shownLayer = layer;
    if (!m_version)
        return;
    bool raw = false;
    bool plainMosaic = false;
    if (const AssetPtr<ImageMasterAsset> master = formMasterOf(m_version)) {
        if (const AssetPtr<CameraReaderAsset> readerAsset = master->cameraReaderAsset()) {
            AutoUser readerUser;
            readerAsset->waitBlock(readerUser);
            if (CameraReader* reader = readerAsset->reader) {
                raw = reader->isRAW();
                plainMosaic = reader->dataFormat == 0;
            }
        }
    }
    setupRawControls(raw, plainMosaic);
    Q_UNUSED(version);
}

ExifList* SettingsForm::loadingExif() const
{
    const AssetPtr<ImageMasterAsset> master = formMasterOf(m_version);
    const AssetPtr<ExifAsset> exif = master ? master->exifAsset() : AssetPtr<ExifAsset>();
    return exif ? exif->exifList : nullptr;
}

void SettingsForm::resetDisplay(const AssetPtr<SettingsAsset>& asset, const Settings& shown, int layer,
                                ExifList* exif)
{
    Settings copy(shown);
    SettingsLayer* target = copy.layerByID(layer);
    if (!target) {
        settingsChanged(formOwner(), &copy, m_rootWidget->children(), layer, exif, asset);
        return;
    }
    // A layer shows its own values; what it does not hold is neutral on an
    // adjustment layer and the default on the base layer.
    auto values = std::make_unique<OptionList>(layer != 0);
    if (layer != 0)
        *values = *OptionList::s_ZeroTable->constDefaultList();
    {
        SettingsDataLocker locked(asset.get());
        const SettingsLayer* own = asset->settings.layerByID(layer);
        if (own && own->options)
            values->update(own->options, false);
        if (target->options)
            values->update(target->options, false);
        const SettingsLayer* base = asset->settings.layerByID(0);
        const OptionTable* table = values->constTable();
        if (layer != 0 && base && base->options && table) {
            for (int slot = 0; slot < table->count(); ++slot) {
                const OptionTable::BaseNode* node = table->node(slot);
                if (node && (node->flags & OptFromBaseLayer) && base->options->contains(node->id, node->owner))
                    values->copyOption(base->options, node->id, node->owner);
            }
        }
    }
    OptionList* own = target->options;
    target->options = values.get();
    settingsChanged(formOwner(), &copy, m_rootWidget->children(), layer, exif, asset);
    target->options = own;
}

void SettingsForm::settingsChanged(int owner, Settings* settings, QObjectList controls, int layer, ExifList* exif,
                                   AssetPtr<SettingsAsset> asset)
{
    if (!settings)
        return;
    if (m_showingLayer && settings->curLayer == 0)
        m_showingLayer = false;
    else if (!m_showingLayer && settings->curLayer > 0)
        m_showingLayer = true;
    const SettingsLayer* shownLayer = settings->layerByID(layer);
    if (settings->layers.isEmpty() || !shownLayer || (!shownLayer->options && !exif))
        return;
    const OptionList* layerList = shownLayer->options;

    for (QObject* object : controls) {
        auto* widget = qobject_cast<QWidget*>(object);
        if (!widget)
            continue;
        if (owner == 0)
            owner = formGroupOwner(widget->property("TARVEL_PLUGIN_GROUP").toString());
        if (owner == -1)
            continue;
        const QString name = formOptionName(widget);
        if (!name.isEmpty()) {
            const bool fromExif = exif && widget->property("isEXIF").toBool();
            const BaseOptionList* source = fromExif ? static_cast<const BaseOptionList*>(exif) : layerList;
            if (name == QLatin1String("BPTLreadEXIF"))
                widget->setEnabled(!m_showingLayer);
            const int id = source ? source->idFromName(name, owner) : -1;
            if (id >= 0) {
                if (!fromExif) {
                    const bool bindsEverywhere = source->layered(id, owner) || source->global(id, owner);
                    if (m_showingLayer && widget->isEnabled() && !bindsEverywhere)
                        widget->setEnabled(false);
                    else if (!m_showingLayer && !widget->isEnabled())
                        widget->setEnabled(true);
                }
                if (source->contains(id, owner)) {
                    const BaseOptionList* values = source;
                    bool keep = false;
                    if (!fromExif && source->global(id, owner)) {
                        const SettingsLayer* base = settings->layerByID(0);
                        if (base && base->options && base->options->contains(id, owner)) {
                            values = base->options;
                        } else {
                            const AssetPtr<VersionAsset> hot = Commander::instance()->hotness();
                            const AssetPtr<SettingsAsset> hotSettings = hot ? hot->settingsAsset() : AssetPtr<SettingsAsset>();
                            AutoUser user;
                            const SettingsLayer* hotBase = nullptr;
                            if (hotSettings && hotSettings->waitBlock(user) == 0)
                                hotBase = hotSettings->settings.layerByID(0);
                            if (hotBase && hotBase->options)
                                values = hotBase->options;
                            else
                                keep = true;
                        }
                    }
                    if (!keep) {
                        const QSignalBlocker blocker(widget);
                        writeValue(widget, *values, id, owner, name, fromExif);
                    }
                }
            }
        }
        if (!widget->children().isEmpty())
            settingsChanged(owner, settings, widget->children(), layer, exif, asset);
    }
}

void SettingsForm::writeValue(QWidget* widget, const BaseOptionList& source, int id, int owner, const QString& name,
                              bool fromExif)
{
    bool ok = false;
    const int type = source.getType(id, owner, ok);
    if (!ok) {
        qDebug("settingsChanged() - couldn't get the type of option %d,%d", id, owner);
        return;
    }
    const QByteArray className = widget->metaObject()->className();
    const OptionList& reference = *m_referenceOptions;
    switch (type) {
    case OptionTable::eInt: {
        int v = source.getInt(id, owner, ok);
        if (OptionBot::instance().contains(name))
            v = OptionBot::instance().transformer(name).xformFromOption(v);
        if (className == "QSlider") {
            static_cast<QSlider*>(widget)->setValue(v);
        } else if (className == "QLineEdit") {
            static_cast<QLineEdit*>(widget)->setText(QString::number(v));
        } else if (className == "QComboBox") {
            auto* combo = static_cast<QComboBox*>(widget);
            combo->setCurrentIndex(qBound(0, v, qMax(0, combo->count() - 1)));
        } else if (className == "QProgressBar") {
            static_cast<QProgressBar*>(widget)->setValue(v);
        } else if (className == "QSpinBox") {
            static_cast<QSpinBox*>(widget)->setValue(v);
            const bool differs = v != reference.getInt(id, owner, ok);
            widget->setStyleSheet(differs ? QString::fromLatin1(kChangedStyle) : QString());
        } else if (className == "CColorWell") {
            static_cast<CColorWell*>(widget)->setColor(QColor::fromRgba(QRgb(quint32(v))));
        }
        break;
    }
    case OptionTable::eDouble: {
        const double d = source.getDouble(id, owner, ok);
        if (className == "QSlider") {
            static_cast<QSlider*>(widget)->setValue(int(std::floor(d * 100.0 + 0.5)));
        } else if (className == "QLineEdit") {
            auto* edit = static_cast<QLineEdit*>(widget);
            const QString text = fromExif ? BModulator::displayString(QVariant(d), name).toQString()
                                          : QString::number(d, 'g', 6);
            // "1.50" typed for 1.5 stays as typed.
            if (text.toDouble() != edit->text().toDouble())
                edit->setText(text);
        } else if (className == "QSpinBox") {
            const int shown = int(d);
            static_cast<QSpinBox*>(widget)->setValue(shown);
            const bool differs = shown != int(reference.getDouble(id, owner, ok));
            widget->setStyleSheet(differs ? QString::fromLatin1(kChangedStyle) : QString());
        } else if (className == "QDoubleSpinBox") {
            auto* spin = static_cast<QDoubleSpinBox*>(widget);
            widget->setStyleSheet(d != reference.getDouble(id, owner, ok) ? QString::fromLatin1(kChangedStyle)
                                                                          : QString());
            if (std::fabs(spin->value() - d) >= 0.001)
                spin->setValue(d);
        }
        break;
    }
    case OptionTable::eBool: {
        const bool b = source.getBool(id, owner, ok);
        if (className == "QCheckBox" || className == "QRadioButton") {
            static_cast<QAbstractButton*>(widget)->setChecked(b);
        } else if (className == "QGroupBox") {
            static_cast<QGroupBox*>(widget)->setChecked(b);
        } else if (className == "QLineEdit") {
            static_cast<QLineEdit*>(widget)->setText(b ? QStringLiteral("true") : QStringLiteral("false"));
        } else if (className == "QToolButton") {
            auto* button = static_cast<QToolButton*>(widget);
            button->setDown(b);
            button->setChecked(b);
        }
        break;
    }
    case OptionTable::eString: {
        const QString stored = source.getString(id, owner, ok).toQString();
        const QString t = fromExif ? BModulator::displayString(QVariant(stored), name).toQString() : stored;
        if (className == "QLineEdit") {
            auto* edit = static_cast<QLineEdit*>(widget);
            const int cursor = edit->cursorPosition();
            edit->setText(t);
            edit->setCursorPosition(cursor);
        } else if (className == "QComboBox") {
            auto* combo = static_cast<QComboBox*>(widget);
            const int index = combo->findText(t, Qt::MatchExactly);
            if (index >= 0)
                combo->setCurrentIndex(index);
            else if (combo->isEditable())
                combo->setEditText(t);
            else
                combo->setItemText(combo->currentIndex(), t);
        } else if (className == "CSelectiveColorWidget") {
            // The selective colour panel is another area's class, reached by
            // its slot.
            QMetaObject::invokeMethod(widget, "setDataText", Q_ARG(QString, t));
        }
        break;
    }
    default:
        break;
    }
}

void SettingsForm::assetChanged(const BaseAssetPtr& asset)
{
    if (!m_version) {
        enableEditing(false);
        return;
    }
    if (asset == m_version->imageMaster())
        updateHotnessVisibility();
}

void SettingsForm::enableEditing(bool enable)
{
    if (enable == m_editingEnabled)
        return;
    m_editingEnabled = enable;
    if (!m_rootWidget)
        return;
    const int owner = formOwner();
    if (owner < 0)
        return;
    forEachBoundWidget(m_rootWidget, owner, [&](QWidget* widget, const OptionList& defaults, int id) {
        // Metadata stays editable for missing files and hidden versions.
        if (!(formOptionFlags(defaults, id, owner) & OptMetadata))
            widget->setEnabled(enable);
    });
}

void SettingsForm::updateHotnessVisibility()
{
    bool visible = false;
    if (m_version) {
        const AssetPtr<ImageMasterAsset> master = formMasterOf(m_version);
        SelectionList* selection = formSelectionLookup() ? formSelectionLookup()() : nullptr;
        const bool shown = !selection || selection->hotness().isVisible();
        visible = master && master->fileExists && shown;
    }
    enableEditing(visible);
}

void SettingsForm::setupRawControls(bool raw, bool plainMosaic)
{
    if (!m_rootWidget)
        return;
    const auto find = [this](const char* name, const char* className) -> QWidget* {
        auto* widget = m_rootWidget->findChild<QWidget*>(QString::fromLatin1(name));
        return widget && widget->inherits(className) ? widget : nullptr;
    };
    struct Control
    {
        const char* name;
        const char* className;
    };
    const Control rawOnly[] = {
        {"whitetype_combo", "QComboBox"},       {"newTone_combo", "QComboBox"},
        {"highlightrecval_edit", "QSpinBox"},   {"kelvin_edit", "QSpinBox"},
        {"tint_edit", "QSpinBox"},              {"highlightrecval_slider", "QSlider"},
        {"kelvin_slider", "QSlider"},           {"tint_slider", "QSlider"},
        {"highlightrecmono_checkbox", "QCheckBox"}, {"highlightrecval_label", "QLabel"},
        {"newTone_label", "QLabel"},            {"kelvin_label", "QLabel"},
        {"tint_label", "QLabel"},
    };
    for (const Control& c : rawOnly) {
        if (QWidget* widget = find(c.name, c.className))
            widget->setEnabled(raw);
    }
    const Control mosaicOnly[] = {
        {"rn_limit_edit", "QSpinBox"},        {"rn_threshold_edit", "QSpinBox"},
        {"rn_limit_slider", "QSlider"},       {"rn_threshold_slider", "QSlider"},
        {"rn_smooth_enabled_check", "QCheckBox"}, {"rn_enabled_check", "QCheckBox"},
        {"rn_limit_label", "QLabel"},         {"rn_threshold_label", "QLabel"},
        {"rn_enabled_label", "QLabel"},
    };
    for (const Control& c : mosaicOnly) {
        QWidget* widget = find(c.name, c.className);
        if (widget && widget->isEnabled() && !(raw && plainMosaic))
            widget->setEnabled(false);
    }
}

void SettingsForm::setupToolTips()
{
    if (!m_rootWidget)
        return;
    const int owner = formOwner();
    if (owner < 0)
        return;
    forEachBoundWidget(m_rootWidget, owner, [&](QWidget* widget, const OptionList& defaults, int id) {
        bool ok = false;
        widget->setToolTip(defaults.getDescription(id, owner, ok));
    });
}

bool SettingsForm::eventFilter(QObject* object, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return QFrame::eventFilter(object, event);
    switch (event->type()) {
    case QEvent::MouseButtonDblClick: {
        if (!widget->isEnabled())
            return false;
        if (qobject_cast<QLabel*>(widget))
            return m_receiver && m_receiver->clearOption(widget);
        auto* slider = qobject_cast<QSlider*>(widget);
        if (!slider || !m_receiver)
            return false;
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = slider->orientation();
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.tickPosition = slider->tickPosition();
        option.sliderPosition = slider->sliderPosition();
        option.sliderValue = slider->value();
        option.singleStep = slider->singleStep();
        option.pageStep = slider->pageStep();
        QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
        const int span = slider->maximum() - slider->minimum();
        // A slider without a range keeps its handle at the left end.
        const float f = span == 0 ? 0.0f : float(slider->value() - slider->minimum()) / float(span);
        handle.moveCenter(QPoint(int(9.0f + f * float(slider->width() - 18)), slider->height() / 2));
        if (!handle.contains(static_cast<QMouseEvent*>(event)->pos()))
            return false;
        return m_receiver->clearOption(widget);
    }
    case QEvent::Enter:
    case QEvent::Leave: {
        if (!qobject_cast<QLineEdit*>(widget) && !qobject_cast<QLabel*>(widget))
            return false;
        const bool entering = event->type() == QEvent::Enter;
        if (qobject_cast<QLabel*>(widget) && widget->isEnabled()) {
            const QPalette style = globals && globals->style ? globals->style->palette() : QPalette();
            QPalette palette = widget->palette();
            palette.setColor(QPalette::WindowText, style.color(entering ? QPalette::Text : QPalette::WindowText));
            widget->setPalette(palette);
            widget->update();
        }
        widget->setProperty("MouseIn", entering);
        return false;
    }
    case QEvent::Wheel: {
        if (!widget->isEnabled() || (!qobject_cast<QLabel*>(widget) && !qobject_cast<QLineEdit*>(widget)))
            return false;
        const QString name = widget->objectName();
        const int cut = name.lastIndexOf(QLatin1Char('_'));
        const QString sliderName = (cut < 0 ? name : name.left(cut)) + QStringLiteral("_slider");
        if (auto* slider = findChild<QSlider*>(sliderName))
            QCoreApplication::sendEvent(slider, event);
        // The wheel over labels and edit boxes never scrolls the panel.
        return true;
    }
    default:
        return false;
    }
}

void SettingsForm::dragEnterEvent(QDragEnterEvent* event)
{
    auto* source = qobject_cast<QWidget*>(event->source());
    bool accept = false;
    if (event->mimeData()->hasFormat(QString::fromLatin1(kFormDragType)) && source) {
        QWidget* parent = parentWidget();
        if (source->parentWidget() != parent) {
            accept = !parent || !parent->findChild<QWidget*>(source->objectName());
        } else {
            accept = source != this;
        }
    }
    if (accept)
        event->accept();
    else
        event->ignore();
}

void SettingsForm::dragEnterEventOutside(QDragEnterEvent* event, QWidget*)
{
    if (event->mimeData()->hasFormat(QString::fromLatin1(kFormDragType)))
        event->accept();
    else
        event->ignore();
}

void SettingsForm::dropEvent(QDropEvent*) {}

void SettingsForm::dropEventOutside(QDropEvent*, QWidget*) {}

void SettingsForm::rollUp(SettingsForm* form)
{
    if (!form || !form->m_rootWidget)
        return;
    QWidget* root = form->m_rootWidget;
    if (root->isHidden()) {
        root->show();
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        if (layout())
            layout()->setContentsMargins(2, 2, 2, 2);
    } else {
        root->hide();
        setFrameStyle(QFrame::NoFrame);
        if (layout())
            layout()->setContentsMargins(0, 0, 0, 0);
        resize(width(), height() - (root->height() + 5));
    }
}

void SettingsForm::slotClicked()
{
    if (auto* form = qobject_cast<SettingsForm*>(sender() ? sender()->parent() : nullptr))
        rollUp(form);
}

void SettingsForm::slotRemove() {}

void SettingsForm::slotReset() {}

void SettingsForm::slotSave() {}

void SettingsForm::slotLoad() {}

void SettingsForm::slotCopy() {}

void SettingsForm::removeFromParent() {}

void SettingsForm::createDecorations() {}

void SettingsForm::join(QWidget*) {}

void SettingsForm::mousePressEvent(QMouseEvent*) {}
