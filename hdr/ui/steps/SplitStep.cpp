#include "ui/steps/SplitStep.h"

#include "app/base/AppEntryEvent.h"
#include "app/ComposeEvent.h"
#include "app/base/HDRException.h"
#include "app/base/SettingArchive.h"
#include "app/controllers/merge/SplitEngineController.h"
#include "app/scene/sources/ImageLoader.h"
#include "app/scene/view/HDRImageViewerBase.h"
#include "app/scene/phases/PhaseHDRImageScenePivot.h"
#include "app/scene/sources/PhasePivotsRepository.h"
#include "core/state/UserPrompt.h"
#include "ui/widgets/controls/HDRSlider.h"
#include "ui/bars/ImageToolBars.h"
#include "ui/widgets/controls/ShadowWidget.h"
#include "app/scene/sources/SlideScene.h"
#include "app/scene/sources/SlideThumbnailItem.h"
#include "ui/panels/ThumbnailSlideBar.h"
#include "ui/steps/StepWindowParts.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace {

constexpr int kSplitStepCacheValue = 1;

QString splitTitle()
{
    return QCoreApplication::translate("QObject", "Zandrel HDR");
}

// To one decimal, halves away from zero.
double roundToTenth(double value)
{
    return std::trunc(value * 10 + (value > 0 ? 0.5 : -0.5)) / 10;
}

double intervalAt(int position)
{
    return roundToTenth((position + 1) / 3.0);
}

double centreAt(int position)
{
    return roundToTenth(position / 3.0);
}

// The nearest of `value`'s steps from `first` to `last`, the lower position
// on a tie; exact within 1e-12.
bool nearestSplitStep(double value, int first, int last, double (*at)(int), int& position, double& snapped)
{
    position = first;
    snapped = at(first);
    double best = std::abs(value - snapped);
    for (int p = first + 1; p <= last; ++p) {
        const double distance = std::abs(value - at(p));
        if (distance < best) {
            best = distance;
            position = p;
            snapped = at(p);
        }
    }
    return best <= 1e-12;
}

} // namespace

class Ui_SplitControlPanel
{
public:
    QGridLayout* gridLayout;
    QLabel* label;
    QLabel* label_2;
    QLabel* label_3;
    QComboBox* autoSelectComboBox;
    QFrame* frame;
    QLabel* label_4;
    QDoubleSpinBox* evIntervalDoubleSpinBox;
    TickSlider* evIntervalSlider;
    QLabel* label_5;
    QDoubleSpinBox* centerExposureDoubleSpinBox;
    TickSlider* centerExposureSlider;
    QWidget* evIntervalWidget;
    QGridLayout* evInterval_layout;
    QPushButton* splitPhoto_pb;

    void setupUi(QWidget* panel)
    {
        panel->setObjectName(QStringLiteral("SplitControlPanel"));
        panel->resize(290, 630);
        gridLayout = new QGridLayout(panel);
        gridLayout->setObjectName(QStringLiteral("gridLayout"));
        gridLayout->setVerticalSpacing(9);
        gridLayout->setContentsMargins(5, 0, 5, gridLayout->contentsMargins().bottom());
        label = make<QLabel>(panel, "label");
        QFont bold = label->font();
        bold.setWeight(75);
        bold.setBold(true);
        bold.setStyleStrategy(QFont::PreferAntialias);
        label->setFont(bold);
        label->setWordWrap(true);
        label->setMargin(5);
        gridLayout->addWidget(label, 0, 0, 1, 4);
        label_2 = make<QLabel>(panel, "label_2");
        label_2->setStyleSheet(QStringLiteral("background-color: rgb(60, 60, 60);\ncolor: rgb(170,170,170)"));
        label_2->setWordWrap(true);
        label_2->setMargin(10);
        gridLayout->addWidget(label_2, 1, 0, 1, 4);
        label_3 = make<QLabel>(panel, "label_3");
        label_3->setWordWrap(true);
        gridLayout->addWidget(label_3, 2, 0, 1, 4);
        autoSelectComboBox = make<QComboBox>(panel, "autoSelectComboBox");
        autoSelectComboBox->setEnabled(false);
        autoSelectComboBox->setAutoFillBackground(false);
        autoSelectComboBox->setMaxVisibleItems(15);
        for (int k = 0; k < 11; ++k)
            autoSelectComboBox->addItem(QString());
        gridLayout->addWidget(autoSelectComboBox, 3, 0, 1, 4);
        frame = make<QFrame>(panel, "frame");
        frame->setFrameShape(QFrame::HLine);
        frame->setFrameShadow(QFrame::Sunken);
        frame->setMaximumHeight(1);
        gridLayout->addWidget(frame, 4, 0, 1, 4);
        label_4 = make<QLabel>(panel, "label_4");
        gridLayout->addWidget(label_4, 5, 0, 1, 3);
        evIntervalDoubleSpinBox = spin(panel, "evIntervalDoubleSpinBox", 0.3, 3.0, 1.0);
        gridLayout->addWidget(evIntervalDoubleSpinBox, 5, 3, 1, 1);
        evIntervalSlider = slider(panel, "evIntervalSlider", 0, 8, 2);
        gridLayout->addWidget(evIntervalSlider, 6, 0, 1, 4);
        label_5 = make<QLabel>(panel, "label_5");
        gridLayout->addWidget(label_5, 7, 0, 1, 3);
        centerExposureDoubleSpinBox = spin(panel, "centerExposureDoubleSpinBox", -2.0, 2.0, 0.0);
        gridLayout->addWidget(centerExposureDoubleSpinBox, 7, 3, 1, 1);
        centerExposureSlider = slider(panel, "centerExposureSlider", -6, 6, 0);
        gridLayout->addWidget(centerExposureSlider, 8, 0, 1, 4);
        evIntervalWidget = make<QWidget>(panel, "evIntervalWidget");
        evIntervalWidget->setMinimumSize(0, 50);
        evInterval_layout = new QGridLayout(evIntervalWidget);
        evInterval_layout->setObjectName(QStringLiteral("evInterval_layout"));
        evInterval_layout->setSpacing(0);
        evInterval_layout->setContentsMargins(0, 0, 0, 0);
        gridLayout->addWidget(evIntervalWidget, 9, 0, 1, 4);
        splitPhoto_pb = make<QPushButton>(panel, "splitPhoto_pb");
        splitPhoto_pb->setEnabled(false);
        splitPhoto_pb->setMinimumWidth(150);
        gridLayout->addWidget(splitPhoto_pb, 10, 2, 1, 2);
        gridLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 11, 1, 1, 1);
        retranslateUi(panel);
        QMetaObject::connectSlotsByName(panel);
    }

    void retranslateUi(QWidget* panel)
    {
        auto tr = [](char const* text) { return QCoreApplication::translate("SplitControlPanel", text); };
        panel->setWindowTitle(tr("Form"));
        label->setText(tr("Step 1: Split Photo"));
        label_2->setText(tr("Split a single RAW photo into three exposures and combine the results to create an "
                            "HDR-style effect."));
        label_3->setText(tr("Camera response curve profile:"));
        char const* curves[] = {"Auto Select", "Canon",  "Casio",   "FujiFilm",  "Kodak", "Konica Minolta",
                                "Leica",       "Nikon",  "Olympus", "Panasonic", "Sony"};
        for (int k = 0; k < 11; ++k)
            autoSelectComboBox->setItemText(k, tr(curves[k]));
        label_4->setText(tr("EV Interval"));
        label_5->setText(tr("Center Exposure"));
        splitPhoto_pb->setText(tr("Split Photo"));
    }

private:
    template <typename W>
    static W* make(QWidget* parent, char const* name)
    {
        auto* w = new W(parent);
        w->setObjectName(QString::fromLatin1(name));
        return w;
    }
    static QDoubleSpinBox* spin(QWidget* parent, char const* name, double low, double high, double value)
    {
        auto* box = make<QDoubleSpinBox>(parent, name);
        box->setEnabled(false);
        box->setDecimals(1);
        box->setRange(low, high);
        box->setSingleStep(0.3);
        box->setValue(value);
        return box;
    }
    static TickSlider* slider(QWidget* parent, char const* name, int low, int high, int value)
    {
        auto* s = make<TickSlider>(parent, name);
        s->setEnabled(false);
        s->setRange(low, high);
        s->setPageStep(1);
        s->setValue(value);
        s->setOrientation(Qt::Horizontal);
        s->setTickPosition(QSlider::TicksBelow);
        s->setTickInterval(1);
        return s;
    }
};

// --- EvIntervalControl ------------------------------------------------------

// The control draws everything itself: its form holds no widgets.
class Ui_EvIntervalControl
{
public:
    void setupUi(QWidget* control)
    {
        control->setObjectName(QStringLiteral("EvIntervalControl"));
        control->resize(433, 72);
        retranslateUi(control);
    }
    void retranslateUi(QWidget* control)
    {
        control->setWindowTitle(QCoreApplication::translate("EvIntervalControl", "Form"));
    }
};

EvIntervalControl::EvIntervalControl(QWidget* parent) : QWidget(parent), m_ui(new Ui_EvIntervalControl)
{
    m_ui->setupUi(this);
}

EvIntervalControl::~EvIntervalControl()
{
    delete m_ui;
}

void EvIntervalControl::setEvInterval(double enInterval)
{
    m_interval = static_cast<int>(std::trunc((enInterval + 0.1) * 3));
    update();
}

void EvIntervalControl::setCenterExposure(double centerExposure)
{
    m_centre = static_cast<int>(std::trunc((centerExposure + (centerExposure > 0 ? 0.1 : -0.1)) * 3));
    update();
}

void EvIntervalControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QLinearGradient gradient(0, 0, width(), 0);
    gradient.setColorAt(0, QColor(47, 47, 47));
    gradient.setColorAt(0.1, QColor(67, 67, 67));
    gradient.setColorAt(0.5, QColor(88, 88, 88));
    gradient.setColorAt(0.9, QColor(67, 67, 67));
    gradient.setColorAt(1, QColor(47, 47, 47));
    painter.fillRect(rect(), gradient);
    painter.setRenderHint(QPainter::Antialiasing);
    // Ten units per third of an EV.
    painter.setWindow(-120, -30, 240, 60);
    const int c = 10 * m_centre;
    painter.setBrush(QColor(QStringLiteral("#2c2c2c")));
    const QPoint pointer[] = {{c - 4, -22}, {c - 4, -10}, {c, -7}, {c + 4, -10}, {c + 4, -22}};
    painter.drawConvexPolygon(pointer, 5);
    painter.setPen(QColor(QStringLiteral("#ffffff")));
    painter.setBrush(QColor(QStringLiteral("#ffffff")));
    QFont font;
    font.setPointSize(14);
    font.setStretch(80);
    painter.setFont(font);
    for (int i = 0; i <= 9; ++i) {
        const int r = 10 * i;
        const int l = -10 * i;
        if (i % 3 != 0) {
            painter.drawEllipse(QRect(r - 1, -12, 2, 2));
            painter.drawEllipse(QRect(l - 1, -12, 2, 2));
        } else if (i == 0) {
            painter.drawText(QRect(-5, -25, 10, 25), Qt::AlignHCenter, QStringLiteral("0"));
        } else if (i < 9) {
            const QString label = QString::number(i / 3);
            painter.drawText(QRect(r - 5, -25, 10, 25), Qt::AlignHCenter, label);
            painter.drawText(QRect(l - 5, -25, 10, 25), Qt::AlignHCenter, label);
        } else {
            painter.drawText(QRect(r - 5, -25, 20, 25), Qt::AlignHCenter, QStringLiteral("3+"));
            painter.drawText(QRect(l - 12, -25, 20, 25), Qt::AlignHCenter, QStringLiteral("-3"));
        }
    }
    for (int p : {m_centre, m_centre - m_interval, m_centre + m_interval})
        painter.drawRect(QRect(10 * p - 3, 0, 6, 8));
}

// --- SplitControlPanel ------------------------------------------------------

SplitControlPanel::SplitControlPanel(QWidget* parent) : QWidget(parent), m_ui(new Ui_SplitControlPanel)
{
    m_ui->setupUi(this);
    m_control = new EvIntervalControl(m_ui->evIntervalWidget);
    m_ui->evInterval_layout->addWidget(m_control);
    m_ui->centerExposureSlider->setTickCount(12);
    m_ui->evIntervalSlider->setTickCount(8);
    connect(this, &SplitControlPanel::evIntervalChanged, m_control, &EvIntervalControl::setEvInterval);
    connect(this, &SplitControlPanel::centerExposureChanged, m_control, &EvIntervalControl::setCenterExposure);
    connect(m_ui->splitPhoto_pb, &QPushButton::clicked, this, &SplitControlPanel::onSplitClicked);
    emit evIntervalChanged(1.0);
}

SplitControlPanel::~SplitControlPanel()
{
    delete m_ui;
}

void SplitControlPanel::setSplitEngineController(SplitEngineController* controller)
{
    m_split = controller;
}

ComposeOptions SplitControlPanel::composeOptions() const
{
    static char const* const curves[] = {"Canon", "Casio", "FujiFilm", "Kodak", "Konica Minolta",
                                         "Leica", "Nikon", "Olympus", "Panasonic", "Sony"};
    ComposeOptions options;
    const int index = m_ui->autoSelectComboBox->currentIndex();
    if (index >= 1 && index <= 10)
        options.setCCFFile(QString::fromLatin1(curves[index - 1]));
    else
        options.setDefaultCCFFile();
    return options;
}

void SplitControlPanel::splitCurrentImage()
{
    if (!m_split)
        throw LogicException(QStringLiteral("no split controller"));
    emit imageSplitStarted();
    const double interval = m_ui->evIntervalDoubleSpinBox->value();
    const double centre = m_ui->centerExposureDoubleSpinBox->value();
    const QList<HDRImage> images = m_split->split(centre, interval);
    emit imageSplited(images);
}

void SplitControlPanel::onSplitClicked()
{
    try {
        splitCurrentImage();
    } catch (CancellationException const&) {
    } catch (HDRException const& error) {
        qWarning("SplitControlPanel::onSplitClicked: %s", error.what());
    }
}

bool SplitControlPanel::EvIntervalValidator(double value, int& position, double& snapped) const
{
    return nearestSplitStep(value, m_ui->evIntervalSlider->minimum(), m_ui->evIntervalSlider->maximum(), intervalAt,
                            position, snapped);
}

bool SplitControlPanel::CenterExposureValidator(double value, int& position, double& snapped) const
{
    return nearestSplitStep(value, -6, 6, centreAt, position, snapped);
}

void SplitControlPanel::on_evIntervalSlider_valueChanged(int value)
{
    m_ui->evIntervalDoubleSpinBox->setValue(intervalAt(value));
}

void SplitControlPanel::on_evIntervalDoubleSpinBox_valueChanged(double value)
{
    int position = 0;
    double snapped = 0;
    if (EvIntervalValidator(value, position, snapped))
        emit evIntervalChanged(snapped);
    else
        m_ui->evIntervalDoubleSpinBox->setValue(snapped);
    const QSignalBlocker blocker(m_ui->evIntervalSlider);
    m_ui->evIntervalSlider->setValue(position);
}

void SplitControlPanel::on_centerExposureSlider_valueChanged(int value)
{
    m_ui->centerExposureDoubleSpinBox->setValue(centreAt(value));
}

void SplitControlPanel::on_centerExposureDoubleSpinBox_valueChanged(double value)
{
    int position = 0;
    double snapped = 0;
    if (CenterExposureValidator(value, position, snapped)) {
        emit centerExposureChanged(snapped);
        m_ui->evIntervalDoubleSpinBox->setMaximum(3.0 - std::abs(snapped));
        m_ui->evIntervalSlider->setTickCount(8 - std::abs(position));
        m_ui->evIntervalSlider->setMaximum(8 - std::abs(position));
    } else {
        m_ui->centerExposureDoubleSpinBox->setValue(snapped);
    }
    const QSignalBlocker blocker(m_ui->centerExposureSlider);
    m_ui->centerExposureSlider->setValue(position);
}

void SplitControlPanel::onScenePivotEmptyChanged()
{
    setControlsEnabled(true);
    emit processEnabled(true);
}

void SplitControlPanel::onScenePivotEmpty()
{
    setControlsEnabled(false);
    emit processEnabled(false);
}

void SplitControlPanel::setControlsEnabled(bool enabled)
{
    for (QWidget* widget : std::initializer_list<QWidget*>{
             m_ui->splitPhoto_pb, m_ui->centerExposureDoubleSpinBox, m_ui->centerExposureSlider,
             m_ui->evIntervalDoubleSpinBox, m_ui->evIntervalSlider, m_ui->autoSelectComboBox})
        widget->setEnabled(enabled);
}

// --- SplitLeftDockWidget ----------------------------------------------------

class Ui_SplitLeftDockWidget
{
public:
    QWidget* dockWidgetContents;
    QVBoxLayout* verticalLayout;
    SplitControlPanel* splitControlPanel;
    ShadowWidget* widget;
    QHBoxLayout* horizontalLayout;
    QPushButton* processPushButton;

    void setupUi(QDockWidget* dock)
    {
        dock->setObjectName(QStringLiteral("SplitLeftDockWidget"));
        dock->resize(290, 469);
        dock->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        dock->setMinimumSize(290, 113);
        dock->setMaximumSize(290, 524287);
        dock->setLayoutDirection(Qt::LeftToRight);
        dock->setAutoFillBackground(false);
        dockWidgetContents = new QWidget;
        dockWidgetContents->setObjectName(QStringLiteral("dockWidgetContents"));
        verticalLayout = new QVBoxLayout(dockWidgetContents);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        const QMargins margins = verticalLayout->contentsMargins();
        verticalLayout->setContentsMargins(0, margins.top(), 0, margins.bottom());
        splitControlPanel = new SplitControlPanel(dockWidgetContents);
        splitControlPanel->setObjectName(QStringLiteral("splitControlPanel"));
        splitControlPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        verticalLayout->addWidget(splitControlPanel);
        widget = new ShadowWidget(dockWidgetContents);
        widget->setObjectName(QStringLiteral("widget"));
        widget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        widget->setFixedHeight(10);
        verticalLayout->addWidget(widget);
        horizontalLayout = new QHBoxLayout;
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(0);
        horizontalLayout->setContentsMargins(0, 8, 0, 8);
        processPushButton = new QPushButton(dockWidgetContents);
        processPushButton->setObjectName(QStringLiteral("processPushButton"));
        processPushButton->setEnabled(false);
        processPushButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        processPushButton->setFixedSize(270, 25);
        horizontalLayout->addWidget(processPushButton);
        verticalLayout->addLayout(horizontalLayout);
        dock->setWidget(dockWidgetContents);
        retranslateUi(dock);
    }

    void retranslateUi(QDockWidget* dock)
    {
        dock->setWindowTitle(QCoreApplication::translate("SplitLeftDockWidget", "DockWidget"));
        processPushButton->setText(QCoreApplication::translate("SplitLeftDockWidget", "Process"));
    }
};

SplitLeftDockWidget::SplitLeftDockWidget(QWidget* parent) : QDockWidget(parent), m_ui(new Ui_SplitLeftDockWidget)
{
    m_ui->setupUi(this);
    m_panel = m_ui->splitControlPanel;
    m_process = m_ui->processPushButton;
    StepWindowParts::frameLeftDock(this);
    connect(m_process, &QPushButton::clicked, this, &SplitLeftDockWidget::onProcessClicked);
    connect(m_panel, &SplitControlPanel::processEnabled, m_process, &QPushButton::setEnabled);
}

SplitLeftDockWidget::~SplitLeftDockWidget()
{
    delete m_ui;
}


void SplitLeftDockWidget::onProcessClicked()
{
    disableInteraction();
    if (!StepWindowParts::postForwardRequest(m_navigator, this)) {
        qWarning("SplitLeftDockWidget::onProcessClicked: no navigator");
        enableInteraction();
    }
}

void SplitLeftDockWidget::enableInteraction()
{
    m_process->setEnabled(true);
}

void SplitLeftDockWidget::disableInteraction()
{
    m_process->setEnabled(false);
}

// --- SplitSlideView ---------------------------------------------------------

SplitSlideView::FileQuery& SplitSlideView::fileQuery()
{
    static FileQuery query = [](QWidget* parent, QString const& caption, QString const& folder,
                                QString const& filter) {
        return QFileDialog::getOpenFileName(parent, caption, folder, filter);
    };
    return query;
}

SplitSlideView::SplitSlideView(QWidget* parent) : SlideView(parent)
{
    // One photo or its three exposures: nothing to rubber-band or drag.
    setDragMode(QGraphicsView::NoDrag);
}

void SplitSlideView::importFromFileSystem()
{
    if (m_state != 0)
        throw LogicException(QStringLiteral("invalid state to import raw image"));
    const std::unique_ptr<QSettings> settings = openSettingsStore(QSettings::NativeFormat, QStringLiteral("Moxlet"), QStringLiteral("Zandrel HDR"));
    const QString folder = settings->value(QStringLiteral("OpenCurrentDir")).toString();
    const QString file = fileQuery()(
        this, tr("Open"), folder,
        QStringLiteral("RAW Camera Data(*.dng *.crw *.cr2);;CRW Canon Raw(*.crw *.cr2);;NEF Nikon RAW(*.nef *.nrw);;"
                       "PEF Pentax Raw(*.pef);;DCR Kodak Raw(*.dcr);;ORF Olympus Raw(*.orf);;RAF Fuji Raw(*.raf );;"
                       "MRW Minolta Raw(*.mrw);;SRF Sony Raw(*.arw *.sr2 *.srf);;X3F Sigma Raw(*.x3f );;"
                       "DNG Digital Negative(*.dng);;KDC Kodak Digital Camera File(*.k25 *kdc)"));
    if (file.isEmpty())
        return;
    settings->setValue(QStringLiteral("OpenCurrentDir"), QFileInfo(file).path());
    importFormPathList({file});
}

void SplitSlideView::importFormPathList(QStringList const& paths)
{
    if (paths.size() != 1 || paths.first().isEmpty())
        return;
    SlideScene* scene = slideScene();
    ImageLoader loader;
    loader.setConstraint(scene->constraint());
    const QSharedPointer<BlockTaskNotifiee> notifiee(new SlideImageLoadNotifiee(this, scene, 1, false),
                                                     &QObject::deleteLater);
    loader.loadImages({{paths.first(), 0.0}}, notifiee);
    if (SlideThumbnailItem* focused = scene->focusSlideThumbnailItem())
        ensureVisible(focused, 50, 50);
    fitHorizontallyInView();
    if (!scene->slides().isEmpty()) {
        m_state = 1;
        emit importEnableStateChanged(false);
    }
}

void SplitSlideView::onSplitStarted()
{
    if (m_state == 0)
        throw LogicException(QStringLiteral("invalid state to import splited raw image"));
    SlideThumbnailItem* focused = slideScene()->focusSlideThumbnailItem();
    if (!focused)
        throw LogicException(QStringLiteral("no focussed item can be splited"));
    slideScene()->clearExcept(focused);
}

void SplitSlideView::importFromSplitedImages(QList<HDRImage> images)
{
    if (m_state == 0)
        throw LogicException(QStringLiteral("invalid state to import splited raw image"));
    if (images.isEmpty())
        throw InvalidArgumentException(QStringLiteral("empty images to import"));
    SlideScene* scene = slideScene();
    scene->clear();
    for (HDRImage const& image : images) {
        auto* slide = new SlideThumbnailItem;
        slide->setPreviewImage(image, QString());
        scene->addSlideThumbnailItem(image, slide);
    }
    scene->switchFocusAfterAddItems();
    m_state = 2;
}

void SplitSlideView::removeSelected()
{
    if (m_state == 0)
        throw LogicException(QStringLiteral("invalid state to remove raw image"));
    if (m_state == 2) {
        UserPrompt::Question question;
        question.title = splitTitle();
        question.text = tr("Removing a thumbnail for a split photo removes the photo and all associated thumbnails "
                           "from the tray.                                   \nYou can then choose a new photo by "
                           "clicking the \"Add Photo\" button");
        question.acceptLabel = tr("Removed");
        question.cancelLabel = tr("Cancel");
        question.suppressible = false;
        if (!UserPrompt::askQuestion(question))
            return;
    }
    slideScene()->clear();
    m_state = 0;
    emit importEnableStateChanged(true);
}

// --- SplitWindow ------------------------------------------------------------

SplitWindow::SplitWindow()
{
    initElements();
    initLayout();
    initConnections();
}

SplitControlPanel* SplitWindow::controlPanel() const
{
    return m_leftDock->controlPanel();
}

void SplitWindow::initElements()
{
    m_mainWindow = new QMainWindow;
    m_bottomDock = StepWindowParts::newBottomDock();
    m_leftDock = new SplitLeftDockWidget;
    m_viewer = new HDRImageViewer;
    m_viewer->setBackgroundBrush(QColor(38, 38, 38));
    m_slideView = new SplitSlideView;
    m_slideBar = new ThumbnailSlideBar(m_slideView);
    m_toolBar = new ColoredPanRightSideToolBar;
}

void SplitWindow::initLayout()
{
    StepWindowParts::assemble(m_mainWindow, m_leftDock, m_bottomDock, m_viewer, m_toolBar, m_slideBar);
}

void SplitWindow::initConnections()
{
    SplitControlPanel* panel = controlPanel();
    QObject::connect(panel, &SplitControlPanel::imageSplitStarted, m_slideView, &SplitSlideView::onSplitStarted);
    QObject::connect(panel, &SplitControlPanel::imageSplited, m_slideView, &SplitSlideView::importFromSplitedImages);
    QObject::connect(m_slideView, &SplitSlideView::importEnableStateChanged, m_slideBar,
                     &ThumbnailSlideBar::setImportEnabled);
    ImageViewingConnectionPolicy<HDRImageViewer>(m_viewer).connect(m_toolBar->actions);
}

// --- SplitCore --------------------------------------------------------------

SplitCore::SplitCore(QObject* parent)
    : QObject(parent), m_manager(new SplitPivotsManager(this)), m_split(new SplitEngineCallableWrapper)
{
    m_split->setScenePivot(m_manager);
}

SplitCore::~SplitCore()
{
    delete m_split;
}

// --- SplitNavigateItem ------------------------------------------------------

SplitNavigateItem::SplitNavigateItem() : m_core(new SplitCore(this))
{
    SplitPivotsManager* manager = m_core->manager();
    manager->setImageViewer(m_window.viewer());
    m_window.slideView()->slideController()->setManipulatable(manager);
    SplitControlPanel* panel = m_window.controlPanel();
    panel->setSplitEngineController(m_core->splitController());
    connect(manager, &PhasePivotsRepository::scenePivotEmpty, panel, &SplitControlPanel::onScenePivotEmpty);
    connect(manager, &PhasePivotsRepository::scenePivotEmptyChanged, panel,
            &SplitControlPanel::onScenePivotEmptyChanged);
    StepWindowParts::stampCache(kSplitStepCacheValue, false);
}

SplitNavigateItem::~SplitNavigateItem()
{
    delete m_window.mainWindow();
    delete m_core;
}

HDRImageScenePivot* SplitNavigateItem::pivot() const
{
    return m_core->manager()->activatedPivot();
}

QWidget* SplitNavigateItem::itemWidget() const
{
    return m_window.mainWindow();
}

ThumbnailSlideBar* SplitNavigateItem::slideWidget() const
{
    return m_window.slideBar();
}

void SplitNavigateItem::beforeForwardNavigateOut()
{
    switch (m_window.slideView()->state()) {
    case 0: throw LogicException(QStringLiteral("no split images"));
    case 1:
        if (!UserPrompt::ask(splitTitle(),
                             tr("You have changed your settings without clicking \"Split photo\" to apply the "
                                "changes. Do you want to apply the changes before continuing?\n")))
            throw CancellationException();
        m_window.controlPanel()->splitCurrentImage();
        return;
    default: return;
    }
}

void SplitNavigateItem::forwardTransfer(NavigateItem* next)
{
    PhaseHDRImageScenePivot* target = StepWindowParts::composeTarget(next);
    const SplitControlPanel* panel = m_window.controlPanel();
    StepWindowParts::composeAndHandOn(target, next, m_core->manager()->allHDRImages(),
                                      [panel] { return panel->composeOptions(); }, QList<ImageMasks>(), this);
}

void SplitNavigateItem::afterBackwardNavigateIn()
{
    StepWindowParts::stampCache(kSplitStepCacheValue, true);
    m_window.slideView()->reloadCollectedImages();
}

bool SplitNavigateItem::event(QEvent* e)
{
    if (CollectEvent != QEvent::None && e->type() == CollectEvent) {
        try {
            m_window.slideView()->collectSourceImages();
        } catch (HDRException const& error) {
            qWarning("SplitNavigateItem::event: collecting the sources: %s", error.what());
        }
        e->accept();
        return true;
    }
    return NavigateItem::event(e);
}
