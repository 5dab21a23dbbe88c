#include "ui/viewer/panels/CropToolWidget.h"

#include "commands/bulk/SettingsChangedCmd.h"
#include "commands/selection/Commander.h"
#include "core/base/BError.h"
#include "core/state/Globals.h"
#include "library/versions/CropFollowsRotation.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "options/OptionList.h"
#include "pipe/engine/TileStack.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/threads/AutoUser.h"
#include "ui/base/ModalRunner.h"
#include "ui/frame/TarvelMainWindow.h"

#include <QAction>
#include <QDebug>
#include <QIcon>
#include <QInputDialog>
#include <QPolygonF>
#include <QSignalBlocker>

#include <cmath>
#include <exception>
#include <memory>

namespace {

const char* const kPanelCropOptions[] = {"cropheight", "cropwidth", "cropleft", "croptop",
                                         "cropon",     "cropstyle", "cropdpi",  "croplocked"};

QIcon cropPanelIcon(const char* file)
{
    const QString folder = globals ? globals->systemHome.toQString() : QString();
    return QIcon(folder + QStringLiteral("/images/") + QLatin1String(file));
}

// A size from the settings; what is not a finite number is no size.
double cropPanelSide(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

void cropPanelUnsetStickies(OptionList& list)
{
    for (const char* sticky : {"cropstickydpi", "cropstickyx", "cropstickyy"})
        list.setDouble(QLatin1String(sticky), 0, -1.0);
}

} // namespace

CropToolWidget::CropToolWidget(QWidget* parent, const char* name, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    setupUi(this);
    setObjectName(name ? QLatin1String(name) : QStringLiteral("CropToolWidget"));
    setBasePriority(170000);
    if (globals)
        m_presetFile = CropPresetFile::path(globals->userHome.toQString(), globals->language);
    reloadSettings();

    QIcon lock;
    lock.addFile((globals ? globals->systemHome.toQString() : QString()) + QStringLiteral("/images/unlock.svg"), QSize(),
                 QIcon::Normal, QIcon::Off);
    lock.addFile((globals ? globals->systemHome.toQString() : QString()) + QStringLiteral("/images/lock.svg"), QSize(),
                 QIcon::Normal, QIcon::On);
    croplockaspect_button->setIcon(lock);
    cropsavepreset_button->setIcon(cropPanelIcon("addButtonMuted.svg"));
    cropswap_button->setIcon(cropPanelIcon("refresh.svg"));
    cropsavepreset_button->setFixedSize(22, 22);
    croplockaspect_button->setFixedSize(22, 22);
    m_savedPixelsPerUnit = 300.0f;

    connect(Commander::instance(), &Commander::hotnessChanged, this, &CropToolWidget::hotnessChanged);
    connect(cropenable_check, &QCheckBox::toggled, this, &CropToolWidget::enableCrop);
    connect(croppresets_combo, qOverload<int>(&QComboBox::activated), this, &CropToolWidget::selectSize);
    connect(cropswap_button, &QPushButton::clicked, this, &CropToolWidget::swapDimensions);
    connect(cropfit_button, &QPushButton::clicked, this, &CropToolWidget::fitCrop);
    connect(cropwidth_edit, &QDoubleSpinBox::editingFinished, this, &CropToolWidget::setWidth);
    connect(cropheight_edit, &QDoubleSpinBox::editingFinished, this, &CropToolWidget::setHeight);
    connect(units_combo, qOverload<int>(&QComboBox::currentIndexChanged), this, &CropToolWidget::unitsChanged);
    connect(croplockaspect_button, &QPushButton::toggled, this, &CropToolWidget::setLockAspect);
    connect(cropsavepreset_button, &QPushButton::clicked, this, &CropToolWidget::saveCropPreset);
    connect(doneButton, &QPushButton::clicked, this, &CropToolWidget::cropDone);

    if (const AssetPtr<VersionAsset> hot = Commander::instance()->hotness())
        hotnessChanged(hot);
}

CropToolWidget::~CropToolWidget()
{
    if (m_version) {
        removeAsset(BaseAssetPtr(m_version.get()));
        removeAsset(BaseAssetPtr(m_version->settingsAsset().get()));
    }
}

void CropToolWidget::updateUI(bool visible)
{
    if (visible && m_version)
        synchronise(nullptr);
}

void CropToolWidget::hotnessChanged(const AssetPtr<VersionAsset>& version)
{
    if (version.get() == m_version.get())
        return;
    if (m_version) {
        removeAsset(BaseAssetPtr(m_version.get()));
        removeAsset(BaseAssetPtr(m_version->settingsAsset().get()));
    }
    m_version = version;
    m_savedAspect = QPointF(-1, -1);
    if (!m_version)
        return;
    const AssetPtr<SettingsAsset> settings = m_version->settingsAsset();
    addAsset(BaseAssetPtr(m_version.get()), 0);
    addAsset(BaseAssetPtr(settings.get()), 0);
    AutoUser user;
    m_version->waitBlock(user);
    settings->waitBlock(user);
    const AssetPtr<ImageMasterAsset> master(m_version->imageMaster());
    if (master) {
        master->waitBlock(user);
        if (const BaseAssetPtr reader = master->cameraReaderAsset())
            reader->waitBlock(user);
    }
    synchronise(nullptr);
}

void CropToolWidget::resolveScale()
{
    if (m_shareOfImage < 0.0)
        return;
    const QSize image = imageSize();
    const double w = m_current.width, h = m_current.height;
    const double scale = w > h ? m_shareOfImage * image.width() / w : m_shareOfImage * image.height() / h;
    m_shareOfImage = -1.0;
    if (std::isfinite(scale) && scale > 0.0)
        m_current.pixelsPerUnit = float(scale);
}

QSize CropToolWidget::imageSize()
{
    // Asked when a size is needed, not on every change of the hot version:
    // the panel follows the hot version even while the crop tool is off,
    // and the uncropped size changes with the rotation.
    if (!m_version)
        return QSize(-1, -1);
    try {
        const AssetPtr<TileStack> stack(m_version->tileStack(0, false));
        return stack->size();
    } catch (const BError& error) {
        qDebug() << "CropToolWidget::imageSize() -" << error.message();
        return QSize(-1, -1);
    }
}

void CropToolWidget::settingsChanged(const AssetPtr<SettingsAsset>&, const AssetPtr<VersionAsset>&, Settings* changes,
                                     bool beforeChange)
{
    if (beforeChange || !m_version || Commander::instance()->hotness().get() != m_version.get() || !changes)
        return;
    const SettingsLayer* base = changes->layerByID(0);
    if (!base || !base->options)
        return;
    bool crop = false;
    for (const char* name : kPanelCropOptions)
        crop = crop || base->options->contains(QLatin1String(name), 0);
    if (crop)
        synchronise(changes);
}

void CropToolWidget::synchronise(Settings* changes)
{
    const AssetPtr<SettingsAsset> settings = m_version->settingsAsset();
    AutoUser user;
    settings->waitBlock(user);
    OptionList own(true);
    {
        SettingsDataLocker locker(settings.get());
        const SettingsLayer* base = settings->settings.layerByID(0);
        if (base && base->options)
            own = *base->options;
    }
    const OptionList* change = nullptr;
    if (changes) {
        const SettingsLayer* base = changes->layerByID(0);
        change = base ? base->options : nullptr;
    }
    const auto from = [&](const char* name) -> const BaseOptionList& {
        return change && change->contains(QLatin1String(name), 0) ? *change : own;
    };
    const int style = from("cropstyle").getInt(QStringLiteral("cropstyle")) == 1 ? 1 : 0;
    const double width = cropPanelSide(from("cropwidth").getDouble(QStringLiteral("cropwidth")));
    const double height = cropPanelSide(from("cropheight").getDouble(QStringLiteral("cropheight")));
    const bool on = from("cropon").getBool(QStringLiteral("cropon"));
    double scale = from("cropdpi").getDouble(QStringLiteral("cropdpi"));
    const bool locked = from("croplocked").getBool(QStringLiteral("croplocked"));
    const double percent = from("croppercent").getDouble(QStringLiteral("croppercent"));
    const QString menuItem = change ? change->getString(QStringLiteral("cropmenuitem")).toQString() : QString();
    // A scale from the share of the image is worked out when an action
    // needs it (it takes the image's size).
    const bool fromShare = scale <= 0.0 && style == 0 && width != 0.0 && height != 0.0;
    m_shareOfImage = fromShare && std::isfinite(percent) ? percent : -1.0;
    // A scale that is not a finite number keeps the last one.
    if (fromShare || !std::isfinite(scale))
        scale = m_current.pixelsPerUnit;

    const int index = presetIndexFor(menuItem, width, height, style == 0);
    const QSignalBlocker blockPresets(croppresets_combo), blockCheck(cropenable_check), blockUnits(units_combo),
        blockWidth(cropwidth_edit), blockHeight(cropheight_edit), blockLock(croplockaspect_button);
    const CropSettings chosen = presetAt(index);
    m_current = chosen;
    croppresets_combo->setCurrentIndex(index);
    cropenable_check->setChecked(on);
    if (style == 1) {
        setEditValue(cropwidth_edit, width, true);
        setEditValue(cropheight_edit, height, true);
        units_combo->setCurrentIndex(1);
        m_current.aspect = false;
        m_current.pixels = 1;
        croplockaspect_button->setChecked(locked);
    } else {
        setEditValue(cropwidth_edit, width, false);
        setEditValue(cropheight_edit, height, false);
        units_combo->setCurrentIndex(0);
        m_current.aspect = true;
        m_current.pixels = 0;
        croplockaspect_button->setChecked(true);
        // A preset matches in either orientation; the aspect kept is the
        // crop's own.
        const bool turned = (width > height) != (chosen.width > chosen.height);
        m_savedAspect = turned ? QPointF(chosen.height, chosen.width) : QPointF(chosen.width, chosen.height);
    }
    m_current.width = width;
    m_current.height = height;
    m_current.pixelsPerUnit = float(scale);
}

void CropToolWidget::setEditValue(QDoubleSpinBox* edit, double value, bool pixels)
{
    if (std::abs(edit->value() - value) < 0.01)
        return;
    edit->setDecimals(pixels ? 0 : 2);
    edit->setSingleStep(pixels ? 10.0 : 0.1);
    edit->setValue(pixels ? double(qint64(value)) : value);
}

CropSettings CropToolWidget::presetAt(int index) const
{
    CropSettings preset;
    preset.fromString(croppresets_combo->itemData(index).toString());
    return preset;
}

int CropToolWidget::presetIndexFor(const QString& menuItem, double width, double height, bool aspect) const
{
    if (!menuItem.isEmpty()) {
        const QString name = menuItem.section(QLatin1Char(';'), 0, 0);
        for (int i = 0; i < croppresets_combo->count(); ++i) {
            if (croppresets_combo->itemText(i) == name && i > 0)
                return i;
        }
    }
    const auto matches = [&](int i) {
        const CropSettings entry = presetAt(i);
        if (entry.width == 0 || entry.height == 0 || width == 0 || height == 0)
            return false;
        if (aspect || entry.aspect) {
            const float ratio = float(width) / float(height);
            return ratio == float(entry.width) / float(entry.height) || ratio == float(entry.height) / float(entry.width);
        }
        return entry.width == width && entry.height == height;
    };
    const int shown = croppresets_combo->currentIndex();
    if (shown > 0 && matches(shown))
        return shown;
    for (int i = 1; i < croppresets_combo->count(); ++i) {
        if (matches(i))
            return i;
    }
    return 0;
}

void CropToolWidget::sendSettingsChange(OptionList* list, const QString& text)
{
    std::unique_ptr<OptionList> owned(list);
    if (!m_version || !owned)
        return;
    try {
        owned->setBool(QStringLiteral("optionchanged"), 0, true);
        m_version->redeyeSpotsFollow(owned.get());
        auto change = std::make_unique<Settings>(true);
        *change->layerByID(0)->options = *owned;
        m_version->validateOptions(change.get());
        QList<DbID> ids{m_version->id()};
        Commander::instance()->push(new SettingsChangedCmd(ids, change.release(), text, QStringList()));
    } catch (const BError& error) {
        qDebug() << "Error sending cropping settings" << error.message();
    } catch (const std::exception& error) {
        qDebug() << "Error sending cropping settings" << error.what();
    }
}

void CropToolWidget::enableCrop(bool on)
{
    resolveScale();
    auto* list = new OptionList(true);
    list->setBool(QStringLiteral("cropon"), 0, on);
    list->setDouble(QStringLiteral("cropwidth"), 0, m_current.width);
    list->setDouble(QStringLiteral("cropheight"), 0, m_current.height);
    list->setDouble(QStringLiteral("cropdpi"), 0, double(m_current.pixelsPerUnit));
    cropPanelUnsetStickies(*list);
    list->setString(QStringLiteral("cropmenuitem"), 0, m_current.toString());
    list->setInt(QStringLiteral("cropstyle"), 0, m_current.aspect ? 0 : 1);
    sendSettingsChange(list, tr("Enable/Disable Crop"));
}

void CropToolWidget::setLockAspect(bool lock)
{
    resolveScale();
    auto* list = new OptionList(true);
    list->setBool(QStringLiteral("croplocked"), 0, lock);
    if (m_current.aspect && !lock) {
        // Aspect units are always locked: unlocked, the crop turns into a
        // pixel crop of the same size.
        list->setDouble(QStringLiteral("cropwidth"), 0, double(m_current.pixelsPerUnit) * m_current.width);
        list->setDouble(QStringLiteral("cropheight"), 0, double(m_current.pixelsPerUnit) * m_current.height);
        list->setDouble(QStringLiteral("cropdpi"), 0, 1.0);
        cropPanelUnsetStickies(*list);
        list->setInt(QStringLiteral("cropstyle"), 0, 1);
        list->setString(QStringLiteral("cropmenuitem"), 0, QLatin1String(CropSettings::kCustomText));
    }
    sendSettingsChange(list, tr("Lock/Unlock Aspect"));
}

void CropToolWidget::unitsChanged(int index)
{
    resolveScale();
    const double w = m_current.width, h = m_current.height;
    const double v = m_current.pixelsPerUnit;
    auto list = std::make_unique<OptionList>(true);
    if (index == 1 && m_current.aspect) {
        m_savedAspect = QPointF(w, h);
        m_savedPixelsPerUnit = float(v);
        list->setDouble(QStringLiteral("cropwidth"), 0, w * v);
        list->setDouble(QStringLiteral("cropheight"), 0, h * v);
        list->setDouble(QStringLiteral("cropdpi"), 0, 1.0);
        list->setInt(QStringLiteral("cropstyle"), 0, 1);
        list->setBool(QStringLiteral("croplocked"), 0, croplockaspect_button->isChecked());
    } else if (index == 0 && !m_current.aspect) {
        QPointF aspect = m_savedAspect;
        double scale = 0.0;
        if (aspect.x() < 1 || aspect.y() < 1) {
            scale = m_savedPixelsPerUnit;
            aspect = QPointF(w / scale, h / scale);
            m_savedAspect = aspect;
        } else {
            scale = std::min(h / aspect.y(), w / aspect.x());
        }
        list->setDouble(QStringLiteral("cropwidth"), 0, aspect.x());
        list->setDouble(QStringLiteral("cropheight"), 0, aspect.y());
        list->setDouble(QStringLiteral("cropdpi"), 0, scale);
        list->setInt(QStringLiteral("cropstyle"), 0, 0);
        list->setBool(QStringLiteral("croplocked"), 0, true);
    } else {
        return;
    }
    cropPanelUnsetStickies(*list);
    sendSettingsChange(list.release(), tr("Adjust Crop Units"));
}

void CropToolWidget::swapDimensions()
{
    resolveScale();
    CropSettings swapped = m_current;
    std::swap(swapped.width, swapped.height);
    m_savedAspect = QPointF(m_savedAspect.y(), m_savedAspect.x());
    auto* list = new OptionList(true);
    list->setDouble(QStringLiteral("cropwidth"), 0, m_current.height);
    list->setDouble(QStringLiteral("cropheight"), 0, m_current.width);
    list->setString(QStringLiteral("cropmenuitem"), 0, swapped.toString());
    sendSettingsChange(list, tr("Swap Crop Dimensions"));
}

float CropToolWidget::calcMaxCropDPI(const CropSettings& preset)
{
    if (!m_version || !(preset.width > 0) || !(preset.height > 0) || !std::isfinite(preset.width)
        || !std::isfinite(preset.height))
        return -1.0f;
    const AssetPtr<SettingsAsset> settings = m_version->settingsAsset();
    AutoUser user;
    m_version->waitBlock(user);
    settings->waitBlock(user);
    double degrees = 0.0;
    {
        SettingsDataLocker locker(settings.get());
        const SettingsLayer* base = settings->settings.layerByID(0);
        if (base && base->options)
            degrees = base->options->getDouble(QStringLiteral("rotateangle"));
    }
    if (!std::isfinite(degrees))
        degrees = 0.0;
    const QSize entering = m_version->sizeEnteringRotation();
    if (entering.width() <= 0 || entering.height() <= 0)
        return -1.0f;
    if (degrees == 0.0)
        return float(std::min(entering.width() / preset.width, entering.height() / preset.height));
    const QPolygonF outline =
        CropRotation::rotationInto(entering, degrees).map(QPolygonF(QRectF(QPointF(0, 0), QSizeF(entering))));
    const double room = CropRotation::roomToEdges(outline, outline.boundingRect().center(), preset.width, preset.height);
    return float(room / (0.5 * std::hypot(preset.width, preset.height)));
}

void CropToolWidget::fitCrop()
{
    if (!m_version) {
        qDebug("No version for fitCrop()");
        return;
    }
    resolveScale();
    const QSize image = imageSize();
    CropSettings s = m_current;
    s.name = QStringLiteral("Fitted Crop");
    // Unlocked, or with a side of no length, the image's own aspect fits.
    if (!croplockaspect_button->isChecked() || !(s.width > 0) || !(s.height > 0)) {
        s.width = image.width();
        s.height = image.height();
    }
    const float v = calcMaxCropDPI(s);
    if (v < 0) {
        qDebug("Calculation of max dpi failed");
        Commander::instance()->showMessage(tr("Fit crop couldn't calculate the size."), 5, true);
        return;
    }
    double percentage = 1.0;
    if (s.aspect) {
        s.pixelsPerUnit = v;
        m_savedAspect = QPointF(s.width, s.height);
        percentage = s.width > s.height ? s.width * v / image.width() : s.height * v / image.height();
    } else {
        s.width *= v;
        s.height *= v;
        s.pixelsPerUnit = 1.0f;
    }
    auto* list = new OptionList(true);
    list->setBool(QStringLiteral("hasSettings"), 0, true);
    list->setDouble(QStringLiteral("croptop"), 0, -1.0);
    list->setDouble(QStringLiteral("cropleft"), 0, -1.0);
    list->setDouble(QStringLiteral("cropdpi"), 0, double(s.pixelsPerUnit));
    cropPanelUnsetStickies(*list);
    list->setDouble(QStringLiteral("cropwidth"), 0, s.width);
    list->setDouble(QStringLiteral("cropheight"), 0, s.height);
    list->setDouble(QStringLiteral("croppercent"), 0, percentage);
    list->setInt(QStringLiteral("cropstyle"), 0, s.aspect ? 0 : 1);
    list->setBool(QStringLiteral("cropon"), 0, true);
    list->setString(QStringLiteral("cropmenuitem"), 0, s.toString());
    sendSettingsChange(list, tr("Fit Crop"));
}

void CropToolWidget::selectSize(int index)
{
    CropSettings p = presetAt(index);
    if (p.width <= 0 || p.height <= 0) {
        croplockaspect_button->setChecked(false);
        return;
    }
    const float v = calcMaxCropDPI(p);
    if (v < 0 && p.aspect) {
        qDebug("Calculating max dpi failed");
        Commander::instance()->showMessage(tr("Select size couldn't calculate the dpi. Do you have an image selected?"),
                                           5, true);
        return;
    }
    if (p.aspect) {
        m_savedAspect = QPointF(p.width, p.height);
        p.pixelsPerUnit = v;
    } else {
        m_savedAspect = QPointF(-1, -1);
        m_savedPixelsPerUnit = 300.0f;
    }
    croplockaspect_button->setChecked(true);
    auto* list = new OptionList(true);
    list->setBool(QStringLiteral("hasSettings"), 0, true);
    list->setDouble(QStringLiteral("cropwidth"), 0, p.width);
    list->setDouble(QStringLiteral("cropheight"), 0, p.height);
    list->setDouble(QStringLiteral("cropdpi"), 0, double(p.pixelsPerUnit));
    cropPanelUnsetStickies(*list);
    list->setString(QStringLiteral("cropmenuitem"), 0, p.toString());
    list->setInt(QStringLiteral("cropstyle"), 0, p.aspect ? 0 : 1);
    list->setDouble(QStringLiteral("croptop"), 0, -1.0);
    list->setDouble(QStringLiteral("cropleft"), 0, -1.0);
    sendSettingsChange(list, tr("Select crop size"));
}

void CropToolWidget::setWidth()
{
    resolveScale();
    const double w = cropwidth_edit->value();
    double h = m_current.height;
    const bool saved = m_savedAspect.x() > 0 && m_savedAspect.y() > 0;
    const double rw = saved ? m_savedAspect.x() : m_current.width;
    const double rh = saved ? m_savedAspect.y() : m_current.height;
    auto* list = new OptionList(true);
    if (croplockaspect_button->isChecked()) {
        if (rw != 0 && rh != 0) {
            if (m_current.aspect)
                m_savedAspect = QPointF(w, h);
            else
                h = rh / rw * w;
        }
    } else {
        CropSettings custom = m_current;
        custom.name = tr("Custom");
        custom.width = w;
        list->setString(QStringLiteral("cropmenuitem"), 0, custom.toString());
        m_savedAspect = QPointF(-1, -1);
    }
    list->setBool(QStringLiteral("hasSettings"), 0, true);
    list->setDouble(QStringLiteral("cropwidth"), 0, w);
    list->setDouble(QStringLiteral("cropheight"), 0, h);
    sendSettingsChange(list, tr("Set crop width"));
}

void CropToolWidget::setHeight()
{
    resolveScale();
    const double h = cropheight_edit->value();
    double w = m_current.width;
    const bool saved = m_savedAspect.x() > 0 && m_savedAspect.y() > 0;
    const double rw = saved ? m_savedAspect.x() : m_current.width;
    const double rh = saved ? m_savedAspect.y() : m_current.height;
    auto* list = new OptionList(true);
    if (croplockaspect_button->isChecked()) {
        if (rw != 0 && rh != 0) {
            if (m_current.aspect)
                m_savedAspect = QPointF(w, h);
            else
                w = rw / rh * h;
        }
    } else {
        CropSettings custom = m_current;
        custom.name = tr("Custom");
        custom.height = h;
        list->setString(QStringLiteral("cropmenuitem"), 0, custom.toString());
        m_savedAspect = QPointF(-1, -1);
    }
    list->setBool(QStringLiteral("hasSettings"), 0, true);
    list->setDouble(QStringLiteral("cropwidth"), 0, w);
    list->setDouble(QStringLiteral("cropheight"), 0, h);
    sendSettingsChange(list, tr("Set crop height"));
}

QString CropToolWidget::askPresetName(const QString& proposed)
{
    QString label = tr("Enter a name for the crop preset");
    for (;;) {
        QInputDialog dialog(globals && globals->mainWindow ? static_cast<QWidget*>(globals->mainWindow) : this);
        dialog.setObjectName(QStringLiteral("QInputDialog"));
        dialog.setWindowTitle(tr("Crop Preset Name"));
        dialog.setLabelText(label);
        dialog.setTextValue(proposed);
        if (ModalRunner::current().exec(dialog) != QDialog::Accepted)
            return QString();
        const QString answer = dialog.textValue().trimmed();
        if (answer.isEmpty())
            return QString();
        bool taken = false;
        for (int i = 0; i < croppresets_combo->count(); ++i)
            taken = taken || croppresets_combo->itemText(i).compare(answer, Qt::CaseInsensitive) == 0;
        if (taken)
            label = tr("That name is already in the list. Please enter a different name.");
        else if (!CropSettings::nameAllowed(answer))
            label = tr("That name can't contain a semicolon. Please enter a different name.");
        else
            return answer;
    }
}

void CropToolWidget::saveCropPreset()
{
    resolveScale();
    const QString proposed = m_current.aspect
                                 ? QString::asprintf("%.2f : %.2f", m_current.width, m_current.height)
                                 : QString::asprintf("%dx%d", int(m_current.width), int(m_current.height));
    const QString name = askPresetName(proposed);
    if (name.isEmpty())
        return;
    CropSettings preset = m_current;
    preset.name = name;
    const QSignalBlocker block(croppresets_combo);
    croppresets_combo->addItem(name, preset.toString());
    croppresets_combo->setCurrentIndex(croppresets_combo->count() - 1);
    saveSettings();
}

void CropToolWidget::setPreset(QString) {}

void CropToolWidget::loadSettings()
{
    for (const CropSettings& preset : CropPresetFile::read(m_presetFile))
        croppresets_combo->addItem(preset.name, preset.toString());
}

void CropToolWidget::saveSettings()
{
    QList<CropSettings> presets;
    for (int i = 1; i < croppresets_combo->count(); ++i)
        presets.append(presetAt(i));
    CropPresetFile::write(m_presetFile, presets);
}

void CropToolWidget::reloadSettings()
{
    const QSignalBlocker block(croppresets_combo);
    croppresets_combo->clear();
    croppresets_combo->addItem(QStringLiteral("Custom"), QLatin1String(CropSettings::kCustomText));
    loadSettings();
}

void CropToolWidget::cropDone()
{
    TarvelMainWindow* main = globals ? globals->mainWindow : nullptr;
    QAction* pan = main ? main->action(62) : nullptr;
    if (!pan) {
        qDebug("CropToolWidget::cropDone() - no pan action to leave the crop tool");
        return;
    }
    pan->trigger();
}
