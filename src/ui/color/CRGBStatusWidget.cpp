#include "ui/color/CRGBStatusWidget.h"

#include "color/CGammaLut.h"
#include "color/CLabbyConversion.h"
#include "color/ColorTypes.h"
#include "color/ICCManager.h"
#include "color/ICCTransform.h"
#include "commands/selection/Commander.h"
#include "core/base/BError.h"
#include "core/base/BString.h"
#include "core/state/Globals.h"
#include "image/BImage.h"
#include "pipe/engine/Darodere.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/Pipe.h"
#include "pipe/engine/PipeSettings.h"
#include "tasks/threads/AutoUser.h"
#include "ui/base/ZandrelStyle.h"
#include "ui/color/ReadoutText.h"
#include "ui/widgets/CColorWell.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QMenu>
#include <QSpacerItem>

#include <algorithm>

namespace {

const char* const kReadoutGroup = "rgbStatus";

QLabel* readoutLabel(QWidget* form, const char* name, const QString& text)
{
    auto* label = new QLabel(form);
    label->setObjectName(QLatin1String(name));
    label->setText(text);
    return label;
}

QString readoutNoPosition()
{
    return QStringLiteral("X ----  Y ----");
}

} // namespace

void Ui::RGBStatus::setupUi(QWidget* form)
{
    form->setObjectName(QStringLiteral("RGBStatus"));
    form->resize(396, 34);
    gridLayout = new QGridLayout(form);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(4);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    imageStatus = readoutLabel(form, "imageStatus", QString());
    gridLayout->addWidget(imageStatus, 0, 0);
    gridLayout->addItem(new QSpacerItem(10, 1, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, 2);
    colorWell = new CColorWell(form);
    colorWell->setObjectName(QStringLiteral("colorWell"));
    gridLayout->addWidget(colorWell, 0, 3);
    gridLayout->addItem(new QSpacerItem(4, 1, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, 4);
    QLabel** captions[4] = {&labelR, &labelG, &labelB, &labelL};
    QLabel** values[4] = {&label_RVal, &label_GVal, &label_BVal, &label_LVal};
    const char* captionNames[4] = {"labelR", "labelG", "labelB", "labelL"};
    const char* valueNames[4] = {"label_RVal", "label_GVal", "label_BVal", "label_LVal"};
    for (int i = 0; i < 4; ++i) {
        *captions[i] = readoutLabel(form, captionNames[i], QString());
        (*captions[i])->setTextInteractionFlags(Qt::NoTextInteraction);
        gridLayout->addWidget(*captions[i], 0, 5 + 2 * i);
        *values[i] = readoutLabel(form, valueNames[i], QStringLiteral("---"));
        (*values[i])->setMinimumWidth(40);
        (*values[i])->setAlignment(Qt::AlignCenter);
        gridLayout->addWidget(*values[i], 0, 6 + 2 * i);
    }
    gridLayout->addItem(new QSpacerItem(10, 1, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, 13);
    retranslateUi(form);
}

void Ui::RGBStatus::retranslateUi(QWidget* form)
{
    form->setWindowTitle(QCoreApplication::translate("RGBStatus", "Form"));
    imageStatus->setText(QCoreApplication::translate("RGBStatus", "X ----  Y ----"));
    labelR->setText(QCoreApplication::translate("RGBStatus", "R"));
    labelG->setText(QCoreApplication::translate("RGBStatus", " G"));
    labelB->setText(QCoreApplication::translate("RGBStatus", " B"));
    labelL->setText(QCoreApplication::translate("RGBStatus", "L"));
}

CRGBStatusWidget::CRGBStatusWidget(QWidget* parent) : QWidget(parent)
{
    setupUi(this);
    if (globals && globals->style)
        globals->style->applyTo(this);
    const bool small = globals && globals->settings.value(QStringLiteral("/Preferences/Display/smallUI"), false).toBool();
    setFont(QFont(QStringLiteral("Lucida Grande"), small ? 9 : 11));

    m_pixel = std::make_unique<BImage>(1, 1, 1, 3, 2, true, 0);
    m_pixel->clear(0, 0, 0);

    Commander* hub = Commander::instance();
    connect(hub, &Commander::hotnessChanged, this, &CRGBStatusWidget::hotnessChanged);
    connect(hub, &Commander::hotnessChangedAWhileAgo, this, &CRGBStatusWidget::hotnessChangedAWhileAgo);
    connect(hub, &Commander::versionHover, this, &CRGBStatusWidget::mouseHover);
    connect(colorWell, &QAbstractButton::clicked, this, &CRGBStatusWidget::showPopup);

    // Above background work, below the interface's own requests.
    setBasePriority(200000);

    colorWell->setDisplayOnly(true);
    colorWell->setColor(Qt::black);
    if (small) {
        colorWell->setFixedSize(16, 14);
        for (QLabel* value : {label_RVal, label_GVal, label_BVal})
            value->setFixedSize(29, 20);
    } else {
        colorWell->setFixedSize(16, 16);
    }
    // Room for four digits each way, so that the row does not jump or cut
    // the position off as the pointer moves.
    imageStatus->setMinimumWidth(imageStatus->fontMetrics().horizontalAdvance(QStringLiteral("X 0000  Y 0000")) + 4);
    tintValues();
    colorWell->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(colorWell, &QWidget::customContextMenuRequested, this, &CRGBStatusWidget::showAdvancedPopup);

    if (globals) {
        const QString group = QLatin1String(kReadoutGroup);
        QSettings& store = globals->settings;
        m_sampleSize = store.value(group + QStringLiteral("/sampleSize"), int(e5x5)).toInt();
        m_displayFormat = store.value(group + QStringLiteral("/displayFormat"), int(e8Bit)).toInt();
        m_sourceStep = store.value(group + QStringLiteral("/sourceStep"), int(eWorkingSpace)).toInt();
        m_gamma = store.value(group + QStringLiteral("/gamma"), int(eSRGB)).toInt();
    }
    // The step is looked up in the main pipe at the first sample: the strip
    // is built with the main window, before the program registers its pipe
    // stages, and asking for the pipe now would build it without them.
    m_filterStepKnown = false;
}

void CRGBStatusWidget::tintValues()
{
    // A style sheet of each label's own made every value a style object of
    // its own, polished and consulted at every size hint and paint. Where no
    // sheet governs the strip a palette gives the same colour; a governing
    // sheet overrides palettes, so there the strip's own sheet carries the
    // colours, its rules naming the labels winning over the sheet's rules
    // for labels as a label's own sheet did.
    const std::pair<QLabel*, QColor> tints[3] = {{label_RVal, QColor(0xBC, 0x8B, 0x8D)},
                                                 {label_GVal, QColor(0x8D, 0xB9, 0x8D)},
                                                 {label_BVal, QColor(0x9A, 0x9D, 0xB8)}};
    bool governed = qApp && !qApp->styleSheet().isEmpty();
    for (const QWidget* each = this; each && !governed; each = each->parentWidget())
        governed = !each->styleSheet().isEmpty();
    if (!governed) {
        for (const auto& [label, tint] : tints) {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, tint);
            label->setPalette(palette);
        }
        return;
    }
    QString rules = styleSheet();
    for (const auto& [label, tint] : tints)
        rules += QStringLiteral("\nQLabel#%1 { color: %2; }").arg(label->objectName(), tint.name());
    setStyleSheet(rules);
}

CRGBStatusWidget::~CRGBStatusWidget()
{
    release();
    delete m_menu;
}

QMenu* CRGBStatusWidget::menu()
{
    buildMenu();
    return m_menu;
}

// Made when first asked for: the strip shows with every window, its menu
// only when the swatch is clicked.
void CRGBStatusWidget::buildMenu()
{
    if (m_menu)
        return;
    m_menu = new QMenu();
    m_formatGroup = new QActionGroup(m_menu);
    m_sizeGroup = new QActionGroup(m_menu);
    m_gammaGroup = new QActionGroup(m_menu);
    m_sourceGroup = new QActionGroup(m_menu);
    auto header = [this](const QString& text, QActionGroup* group) {
        QAction* action = group ? new QAction(text, group) : new QAction(text, m_menu);
        action->setEnabled(false);
        m_menu->addAction(action);
        return action;
    };
    auto choice = [this](const QString& text, int data, QActionGroup* group) {
        auto* action = new QAction(text, group);
        action->setCheckable(true);
        action->setData(data);
        m_menu->addAction(action);
    };
    header(tr("Display Format"), nullptr);
    choice(tr("8-bit"), e8Bit, m_formatGroup);
    choice(tr("16-bit"), e16Bit, m_formatGroup);
    choice(tr("Percent"), ePercent, m_formatGroup);
    m_menu->addSeparator();
    header(tr("Sample Size"), nullptr);
    choice(tr("1 x 1"), e1x1, m_sizeGroup);
    choice(tr("3 x 3"), e3x3, m_sizeGroup);
    choice(tr("5 x 5"), e5x5, m_sizeGroup);
    m_menu->addSeparator();
    header(tr("Gamma"), nullptr);
    choice(tr("Linear (1.0)"), eLinear, m_gammaGroup);
    choice(tr("sRGB (~2.2)"), eSRGB, m_gammaGroup);
    // The source choice: its separator and header belong to the group so
    // that they hide with it.
    auto* separator = new QAction(m_sourceGroup);
    separator->setSeparator(true);
    separator->setData(-1);
    m_menu->addAction(separator);
    header(tr("Source"), m_sourceGroup)->setData(-1);
    choice(tr("Camera Space"), eCameraSpace, m_sourceGroup);
    choice(tr("Working Space"), eWorkingSpace, m_sourceGroup);
    for (QActionGroup* group : {m_formatGroup, m_sizeGroup, m_gammaGroup, m_sourceGroup})
        group->setExclusive(true);

    connect(m_formatGroup, &QActionGroup::triggered, this, qOverload<QAction*>(&CRGBStatusWidget::setDisplayFormat));
    connect(m_sizeGroup, &QActionGroup::triggered, this, qOverload<QAction*>(&CRGBStatusWidget::setSampleSize));
    connect(m_gammaGroup, &QActionGroup::triggered, this, qOverload<QAction*>(&CRGBStatusWidget::setGamma));
    connect(m_sourceGroup, &QActionGroup::triggered, this, qOverload<QAction*>(&CRGBStatusWidget::setSourceStep));

    // Each group checks the choice in use.
    const std::pair<QActionGroup*, int> checks[4] = {
        {m_formatGroup, m_displayFormat}, {m_sizeGroup, m_sampleSize}, {m_gammaGroup, m_gamma},
        {m_sourceGroup, m_sourceStep}};
    for (const auto& [group, value] : checks) {
        for (QAction* action : group->actions())
            if (action->isCheckable() && action->data().toInt() == value) {
                action->setChecked(true);
                break;
            }
    }
}

void CRGBStatusWidget::resolveFilterStep()
{
    if (m_filterStepKnown)
        return;
    m_filterStep = sourceFilterStep(eSourceStep(m_sourceStep));
    m_filterStepKnown = true;
}

int CRGBStatusWidget::sampledStep()
{
    resolveFilterStep();
    return m_filterStep;
}

void CRGBStatusWidget::configureMenu(bool advanced)
{
    buildMenu();
    const bool shown = advanced || m_sourceStep != eWorkingSpace;
    for (QAction* action : m_sourceGroup->actions())
        action->setVisible(shown);
}

void CRGBStatusWidget::popupAt()
{
    m_menu->popup(colorWell->mapToGlobal(QPoint(colorWell->width(), 0)));
}

void CRGBStatusWidget::showPopup()
{
    configureMenu(false);
    popupAt();
}

void CRGBStatusWidget::showAdvancedPopup()
{
    configureMenu(true);
    popupAt();
}

int CRGBStatusWidget::sourceFilterStep(eSourceStep step)
{
    if (step == eLab)
        return -1;
    Pipe* pipe = Pipe::instance();
    if (!pipe)
        return -1;
    // The pipe's last steps already hold the monitor's colours; the working
    // space is what enters the conversion to the monitor.
    const QString before = step == eCameraSpace ? QStringLiteral("CameraRgbToWorkingspace_Raw") : QStringLiteral("WorkingToMonitor");
    const int found = pipe->pipeline()->step(before);
    return found < 0 ? -1 : found - 1;
}

namespace {

void readoutStore(const char* key, int value)
{
    if (globals)
        globals->settings.setValue(QLatin1String(kReadoutGroup) + QLatin1Char('/') + QLatin1String(key), value);
}

} // namespace

void CRGBStatusWidget::setSampleSize(eSampleSize size)
{
    m_sampleSize = size;
    readoutStore("sampleSize", size);
    updateUi();
}

void CRGBStatusWidget::setSampleSize(QAction* action)
{
    setSampleSize(eSampleSize(action->data().toInt()));
}

void CRGBStatusWidget::setDisplayFormat(eDisplayFormat format)
{
    m_displayFormat = format;
    readoutStore("displayFormat", format);
    updateUi();
}

void CRGBStatusWidget::setDisplayFormat(QAction* action)
{
    setDisplayFormat(eDisplayFormat(action->data().toInt()));
}

void CRGBStatusWidget::setSourceStep(eSourceStep step)
{
    m_sourceStep = step;
    m_filterStep = sourceFilterStep(step);
    m_filterStepKnown = true;
    readoutStore("sourceStep", step);
    updateUi();
}

void CRGBStatusWidget::setSourceStep(QAction* action)
{
    setSourceStep(eSourceStep(action->data().toInt()));
}

void CRGBStatusWidget::setGamma(eGamma gamma)
{
    m_gamma = gamma;
    readoutStore("gamma", gamma);
    updateUi();
}

void CRGBStatusWidget::setGamma(QAction* action)
{
    setGamma(eGamma(action->data().toInt()));
}

void CRGBStatusWidget::release()
{
    if (m_tile)
        removeAsset(BaseAssetPtr(m_tile.get()));
    if (m_stack)
        removeAsset(BaseAssetPtr(m_stack.get()));
    if (m_version)
        removeAsset(BaseAssetPtr(m_version.get()));
    if (m_settingsAsset)
        removeAsset(m_settingsAsset);
    m_tile = AssetPtr<StackTile>();
    m_stack = AssetPtr<TileStack>();
    m_version = AssetPtr<VersionAsset>();
    m_settingsAsset = BaseAssetPtr();
    if (m_swatchTransform)
        m_swatchTransform->releaseTransform();
    m_swatchTransform.reset();
    m_swatchKnown = false;
}

void CRGBStatusWidget::hotnessChanged(AssetPtr<VersionAsset> version)
{
    Q_UNUSED(version)
    hotnessChangedAWhileAgo(AssetPtr<VersionAsset>());
}

void CRGBStatusWidget::hotnessChangedAWhileAgo(AssetPtr<VersionAsset> version)
{
    release();
    m_version = version;
    if (!m_version) {
        imageStatus->setText(readoutNoPosition());
        for (QLabel* value : {label_RVal, label_GVal, label_BVal})
            value->setText(QStringLiteral("---"));
        colorWell->setColor(QColor(0, 0, 0, 255));
        return;
    }
    addAsset(BaseAssetPtr(m_version.get()), 0);
    m_settingsAsset = m_version->settingsAsset();
    if (m_settingsAsset)
        addAsset(m_settingsAsset, 0);
    try {
        m_stack = m_version->tileStack(0);
    } catch (const BError& error) {
        qWarning() << "CRGBStatusWidget::hotnessChangedAWhileAgo - no tile stack:" << error.message();
        return;
    }
    if (!m_stack)
        return;
    addAsset(BaseAssetPtr(m_stack.get()), 0);
    if (m_x == -1 || m_y == -1)
        return;
    resolveFilterStep();
    const QSize size = m_stack->size();
    if (m_x >= 0 && m_y >= 0 && m_x < size.width() && m_y < size.height()) {
        m_tile = m_stack->tileAtXY(m_x, m_y, m_filterStep);
        if (m_tile)
            addAsset(BaseAssetPtr(m_tile.get()), 0);
        updateUi();
    } else {
        m_x = m_y = -1;
    }
}

void CRGBStatusWidget::mouseHover(DbID id, QPointF pos)
{
    if (!m_version || id != m_version->id())
        return;
    m_x = qRound(pos.x());
    m_y = qRound(pos.y());
    updateUi();
}

void CRGBStatusWidget::assetComplete(const BaseAssetPtr& asset, int error)
{
    if (!m_tile || asset.get() != static_cast<Asset*>(m_tile.get()) || error != 0 || !m_version || !m_stack)
        return;
    const QSize size = m_stack->size();
    if (m_x >= 0 && m_y >= 0 && m_x < size.width() && m_y < size.height())
        updateUi();
}

ICCTransform* CRGBStatusWidget::swatchTransform(const QString& source)
{
    // A pointer move must cost little more than reading the pixel: finding
    // the monitor's profile, both profiles and the transform among the
    // manager's took most of it. They are looked up again only when the
    // source or the monitor profile asked for changes.
    const QString wanted = globals ? globals->monitorProfile.toQString() : QString();
    if (m_swatchKnown && m_swatchNames[0] == source && m_swatchNames[1] == wanted)
        return m_swatchTransform.data();
    if (m_swatchTransform)
        m_swatchTransform->releaseTransform();
    m_swatchTransform.reset();
    m_swatchKnown = false;
    m_swatchNames[0] = source;
    m_swatchNames[1] = wanted;
    BString monitor;
    ICCManager::instance()->getMonitorProfile(monitor, 0);
    if (!monitor.isEmpty()) {
        BString names[2] = {BString(source), monitor};
        m_swatchTransform = ICCManager::instance()->getTransform(2, names, true, 161, nullptr);
    }
    // Known only once the look-up returned: one that threw is tried again
    // at the next move.
    m_swatchKnown = true;
    return m_swatchTransform.data();
}

void CRGBStatusWidget::updateUi()
{
    if (!m_stack)
        return;
    const QSize size = m_stack->size();
    if (m_x < 0 || m_y < 0 || m_x >= size.width() || m_y >= size.height()) {
        m_x = m_y = -1;
        return;
    }
    resolveFilterStep();
    const int wantedStep = m_filterStep < 0 ? m_stack->lastStep() : m_filterStep;
    bool keep = false;
    if (m_tile && m_tile->step() == wantedStep) {
        const QRect area(QPoint(m_tile->x(), m_tile->y()), m_tile->activeSize());
        keep = area.contains(m_x, m_y);
    }
    if (!keep) {
        AssetPtr<StackTile> next = m_stack->tileAtXY(m_x, m_y, m_filterStep);
        if (next.get() != m_tile.get()) {
            if (m_tile)
                removeAsset(BaseAssetPtr(m_tile.get()));
            m_tile = next;
            if (m_tile)
                addAsset(BaseAssetPtr(m_tile.get()), 0);
        }
    }
    if (!m_tile)
        return;
    AutoUser user;
    user.add(m_stack.get());
    user.add(m_tile.get());
    if (!m_tile->valid()) {
        startAsset(BaseAssetPtr(m_tile.get()));
        return;
    }
    const BImage* image = m_tile->image();
    if (!image || !image->origin8 || image->bytesPerChannel != 2 || !image->planar)
        return;
    const int row = m_y - m_tile->y();
    const int column = m_x - m_tile->x();
    if (row < 0 || row >= image->height || column < 0 || column >= image->width)
        return;
    // Reads (column + dx, row + dy) of plane k; the window may reach into the
    // tile's border, which is at least two pixels wide.
    auto at = [image, row, column](int k, int dx, int dy) {
        const quint8* p = image->origin8 + qint64(row + dy) * image->rowBytes
                          + qint64(column + dx) * image->nextPixel * 2 + qint64(k) * image->planeBytes;
        return int(*reinterpret_cast<const quint16*>(p));
    };
    const int reach = m_sampleSize == e1x1 ? 0 : m_sampleSize == e3x3 ? 1 : 2;
    const int count = (2 * reach + 1) * (2 * reach + 1);
    int rgb[3];
    for (int k = 0; k < 3; ++k) {
        int sum = 0;
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx)
                sum += at(k, dx, dy);
        rgb[k] = sum / count;
    }
    if (m_sourceStep == eCameraSpace && m_stack->pipeSettings().fileType == PipeSettings::eRawFile) {
        // Raw values fill 14 bits; past 16383 the scaled value would leave
        // the 16-bit range and index past the gamma table, so it is clamped.
        for (int& v : rgb)
            v = std::min(qRound(v * 65535.0 / 16383.0), 65535);
    }
    for (int k = 0; k < 3; ++k)
        *reinterpret_cast<quint16*>(m_pixel->origin8 + qint64(k) * m_pixel->planeBytes) = quint16(rgb[k]);
    if (m_gamma == eSRGB) {
        const CGammaLut* lut = Darodere::sRgbLut();
        const quint16* table = lut ? lut->encodingTable() : nullptr;
        if (table)
            for (int& v : rgb)
                v = table[std::clamp(v, 0, 65535)];
    }
    const int luminance = qRound(0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2]);
    emit rgbHover(rgb[0], rgb[1], rgb[2], luminance);

    QColor swatch(rgb[0] >> 8, rgb[1] >> 8, rgb[2] >> 8);
    QString source;
    QString texts[4];
    if (m_sourceStep == eLab) {
        UPixel16 in;
        for (int k = 0; k < 3; ++k)
            in.v[k] = quint16(rgb[k]);
        UPixelF lab;
        CLabbyConversion::Lab16ToLabF(in, &lab);
        for (int k = 0; k < 3; ++k)
            texts[k] = readoutHundredths(double(lab.v[k]));
        if (m_labHeadings != 1) {
            labelR->setText(tr("L"));
            labelG->setText(tr("a"));
            labelB->setText(tr("b"));
            m_labHeadings = 1;
        }
        source = QStringLiteral("nklab.icm");
    } else {
        const int values[4] = {rgb[0], rgb[1], rgb[2], luminance};
        for (int k = 0; k < 4; ++k) {
            if (m_displayFormat == e16Bit)
                texts[k] = readoutInteger(values[k]);
            else if (m_displayFormat == ePercent)
                texts[k] = readoutPercent(values[k] / 65535.0 * 100.0);
            else
                texts[k] = readoutInteger(values[k] >> 8);
        }
        if (m_labHeadings != 0) {
            labelR->setText(tr("R"));
            labelG->setText(tr("G"));
            labelB->setText(tr("B"));
            labelL->setText(tr("L"));
            m_labHeadings = 0;
        }
        // The tiles hold the pipe's linear working space.
        if (m_sourceStep == eWorkingSpace) {
            static const QString workingSpace = QFileInfo(ICCManager::workingSpace(-1).toQString()).fileName();
            source = workingSpace;
        }
    }
    imageStatus->setText(readoutPosition(m_x, m_y));
    label_RVal->setText(texts[0]);
    label_GVal->setText(texts[1]);
    label_BVal->setText(texts[2]);
    label_LVal->setText(texts[3]);

    if (!source.isEmpty()) {
        try {
            if (ICCTransform* transform = swatchTransform(source)) {
                bool volatile cancel = false;
                if (transform->Apply(m_pixel.get(), cancel, 0, 0, m_sourceStep == eLab, 0)) {
                    auto plane = [this](int k) {
                        return int(*reinterpret_cast<const quint16*>(m_pixel->origin8 + qint64(k) * m_pixel->planeBytes));
                    };
                    swatch = QColor(plane(0) >> 8, plane(1) >> 8, plane(2) >> 8);
                }
            }
        } catch (const BError& error) {
            error.printMessage();
        }
    }
    swatch.setAlpha(255);
    colorWell->setColor(swatch);
}
