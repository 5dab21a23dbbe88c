#include "ui/slideshow/CSlideshowSettingsView.h"

#include "core/state/Globals.h"
#include "library/versions/IptcDataDisplay.h"
#include "ui/base/ModalRunner.h"
#include "ui/base/ZandrelStyle.h"
#include "ui/dialogs/CExifDialog.h"
#include "ui/slideshow/CSlideshowController.h"
#include "ui/slideshow/CSlideshowSettings.h"
#include "ui/widgets/CColorWell.h"
#include "ui/widgets/CPositionGrid.h"
#include "ui/widgets/DWidget.h"

#include <QCheckBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QStringListModel>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>

namespace {

constexpr double kSlideshowMaxSeconds = 30.0;
constexpr int kSlideshowSliderSteps = 3000;

void slideshowApplyStyle(QWidget* widget)
{
    if (globals && globals->style)
        globals->style->applyTo(widget);
}

} // namespace

CSlideshowSettingsView::CSlideshowSettingsView(QWidget* parent, CSlideshowController* controller,
                                               Qt::WindowFlags flags)
    : QWidget(parent, flags), m_controller(controller)
{
    m_fullScreen = new QCheckBox(tr("Full Screen"), this);
    m_fullScreen->setObjectName(QStringLiteral("chkFullScreen"));
    m_play = new QPushButton(tr("Play"), this);
    m_play->setObjectName(QStringLiteral("btnPlay"));
    slideshowApplyStyle(this);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("slideshowSettingsContent"));
    slideshowApplyStyle(content);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setSpacing(0);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    const struct
    {
        const char* title;
        std::function<void(QWidget*)> build;
    } pages[] = {{QT_TR_NOOP("Playback"), [this](QWidget* page) { m_playback.setupUi(page); }},
                 {QT_TR_NOOP("Layout"), [this](QWidget* page) { m_layout.setupUi(page); }},
                 {QT_TR_NOOP("Title"), [this](QWidget* page) { m_title.setupUi(page); }},
                 {QT_TR_NOOP("EXIF"), [this](QWidget* page) { m_exif.setupUi(page); }}};
    for (const auto& each : pages) {
        const QString title = tr(each.title);
        auto* panel = new DWidget(content, nullptr, Qt::WindowFlags(), nullptr);
        panel->setObjectName(title);
        auto* page = new QWidget(panel->contentParent());
        page->setObjectName(title);
        panel->hidePin(true);
        panel->setWidget(page);
        each.build(panel->widget());
        contentLayout->addWidget(panel);
    }
    contentLayout->addStretch(10);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("slideshowSettingsScroll"));
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidgetResizable(true);
    slideshowApplyStyle(m_scroll);
    m_scroll->setWidget(content);
    // Below the last page the pages' own background goes on.
    content->setAttribute(Qt::WA_StyledBackground);
    content->setStyleSheet(QStringLiteral("QWidget#slideshowSettingsContent { background-color: #202020; }"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setMinimumWidth(content->sizeHint().width() + 20);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(7, 7, 7, 7);
    m_fullScreen->setChecked(true);
    buttons->addWidget(m_fullScreen);
    buttons->addStretch(10);
    buttons->addWidget(m_play);
    layout->addLayout(buttons);

    updateLayout();
    connectControls();
}

CSlideshowSettingsView::~CSlideshowSettingsView()
{
    delete m_play;
    delete m_fullScreen;
}

CSlideshowSettings* CSlideshowSettingsView::settings() const
{
    return m_controller->settings();
}

int CSlideshowSettingsView::sliderValue(double value, double min, double max, int sliderMin, int sliderMax)
{
    const double position = sliderMin + (sliderMax - sliderMin) * (value - min) / (max - min);
    if (!std::isfinite(position))
        return sliderMin;
    return int(std::lround(std::min(std::max(position, double(INT_MIN)), double(INT_MAX))));
}

double CSlideshowSettingsView::valueFromSlider(int position, double min, double max, int sliderMin, int sliderMax)
{
    return min + (max - min) * (position - sliderMin) / double(sliderMax - sliderMin);
}

void CSlideshowSettingsView::connectControls()
{
    connect(m_playback.chkAutoAdvance, &QCheckBox::toggled, this, &CSlideshowSettingsView::doAutoAdvance);
    connect(m_playback.sldrSlideDuration, &QSlider::valueChanged, this, &CSlideshowSettingsView::slideDurationAction);
    connect(m_playback.txtSlideDuration, &QDoubleSpinBox::textChanged, this,
            &CSlideshowSettingsView::slideDurationAction);
    connect(m_playback.chkTransitionEffect, &QCheckBox::toggled, this, &CSlideshowSettingsView::doTransitionEffect);
    connect(m_playback.sldrTransitionDuration, &QSlider::valueChanged, this,
            &CSlideshowSettingsView::transitionDurationAction);
    connect(m_playback.txtTransitionDuration, &QDoubleSpinBox::textChanged, this,
            &CSlideshowSettingsView::transitionDurationAction);
    connect(m_layout.chkFrame, &QCheckBox::toggled, this, &CSlideshowSettingsView::showFrame);
    const struct
    {
        QSlider* slider;
        QSpinBox* box;
        void (CSlideshowSettingsView::*handler)();
    } pairs[] = {{m_layout.sldrFrameWidth, m_layout.txtFrameWidth, &CSlideshowSettingsView::frameWidthAction},
                 {m_layout.sldrFrameHeight, m_layout.txtFrameHeight, &CSlideshowSettingsView::frameHeightAction},
                 {m_layout.sldrBackgroundLeft, m_layout.txtBackgroundLeft, &CSlideshowSettingsView::backgroundLeftAction},
                 {m_layout.sldrBackgroundRight, m_layout.txtBackgroundRight,
                  &CSlideshowSettingsView::backgroundRightAction},
                 {m_layout.sldrBackgroundTop, m_layout.txtBackgroundTop, &CSlideshowSettingsView::backgroundTopAction},
                 {m_layout.sldrBackgroundBottom, m_layout.txtBackgroundBottom,
                  &CSlideshowSettingsView::backgroundBottomAction}};
    for (const auto& pair : pairs) {
        connect(pair.slider, &QSlider::valueChanged, this, pair.handler);
        connect(pair.box, &QSpinBox::textChanged, this, pair.handler);
    }
    connect(m_layout.chkShowGuides, &QCheckBox::toggled, this, &CSlideshowSettingsView::showGuides);
    connect(m_layout.clrFrame, &CColorWell::colorChanged, this, &CSlideshowSettingsView::setFrameColor);
    connect(m_layout.clrBackground, &CColorWell::colorChanged, this, &CSlideshowSettingsView::setBackgroundColor);
    connect(m_title.chkTitle, &QCheckBox::toggled, this, &CSlideshowSettingsView::showTitle);
    connect(m_title.chkInset, &QCheckBox::toggled, this, &CSlideshowSettingsView::setTitleInset);
    connect(m_title.clrColor, &CColorWell::colorChanged, this, &CSlideshowSettingsView::setTitleColor);
    connect(m_title.btnFont, &QPushButton::clicked, this, &CSlideshowSettingsView::titleFontAction);
    connect(m_title.txtTitle, &QLineEdit::editingFinished, this, &CSlideshowSettingsView::setTitle);
    connect(m_title.positionGrid, &CPositionGrid::positionChanged, this, &CSlideshowSettingsView::setTitlePosition);
    connect(m_exif.chkExif, &QCheckBox::toggled, this, &CSlideshowSettingsView::showExif);
    connect(m_exif.chkInset, &QCheckBox::toggled, this, &CSlideshowSettingsView::setExifInset);
    connect(m_exif.clrColor, &CColorWell::colorChanged, this, &CSlideshowSettingsView::setExifColor);
    connect(m_exif.btnFont, &QPushButton::clicked, this, &CSlideshowSettingsView::exifFontAction);
    connect(m_exif.btnAdd, &QPushButton::clicked, this, &CSlideshowSettingsView::addExifAction);
    connect(m_exif.btnRemove, &QPushButton::clicked, this, &CSlideshowSettingsView::removeExifAction);
    connect(m_exif.positionGrid, &CPositionGrid::positionChanged, this, &CSlideshowSettingsView::setExifPosition);
    connect(m_play, &QPushButton::clicked, this, &CSlideshowSettingsView::playAction);
    connect(m_controller, &CSlideshowController::slideShowStarted, this, &CSlideshowSettingsView::slideShowStarted);
    connect(m_controller, &CSlideshowController::slideShowStopped, this, &CSlideshowSettingsView::slideShowStopped);
}

void CSlideshowSettingsView::updateLayout()
{
    m_filling = true;
    CSlideshowSettings* s = settings();
    // Checked first, so that a false value toggles and the form's enable
    // links follow the box.
    m_playback.chkAutoAdvance->setChecked(true);
    m_playback.chkAutoAdvance->setChecked(s->doesAutoAdvance());
    m_playback.sldrSlideDuration->setRange(0, kSlideshowSliderSteps);
    m_playback.sldrSlideDuration->setValue(sliderValue(s->slideTime(), 0, kSlideshowMaxSeconds, 0, kSlideshowSliderSteps));
    m_playback.txtSlideDuration->setValue(s->slideTime());
    m_playback.chkTransitionEffect->setChecked(true);
    m_playback.chkTransitionEffect->setChecked(s->isDoingTransitions());
    m_playback.sldrTransitionDuration->setRange(0, kSlideshowSliderSteps);
    m_playback.sldrTransitionDuration->setValue(
        sliderValue(s->transitionTime(), 0, kSlideshowMaxSeconds, 0, kSlideshowSliderSteps));
    m_playback.txtTransitionDuration->setValue(s->transitionTime());
    m_layout.chkFrame->setChecked(true);
    m_layout.chkFrame->setChecked(s->isFrameVisible());
    m_layout.sldrFrameWidth->setValue(s->frameWidth());
    m_layout.sldrFrameHeight->setValue(s->frameHeight());
    m_layout.txtFrameWidth->setValue(s->frameWidth());
    m_layout.txtFrameHeight->setValue(s->frameHeight());
    m_layout.clrFrame->setColor(s->frameColor());
    m_layout.sldrBackgroundLeft->setValue(s->leftPad());
    m_layout.sldrBackgroundRight->setValue(s->rightPad());
    m_layout.sldrBackgroundTop->setValue(s->topPad());
    m_layout.sldrBackgroundBottom->setValue(s->bottomPad());
    m_layout.txtBackgroundLeft->setValue(s->leftPad());
    m_layout.txtBackgroundRight->setValue(s->rightPad());
    m_layout.txtBackgroundTop->setValue(s->topPad());
    m_layout.txtBackgroundBottom->setValue(s->bottomPad());
    m_layout.chkShowGuides->setChecked(s->isGuidesVisible());
    m_layout.clrBackground->setColor(s->backgroundColor());
    m_title.chkTitle->setChecked(true);
    m_title.chkTitle->setChecked(s->isTitleVisible());
    m_title.chkInset->setChecked(s->doesTitleInset());
    m_title.txtTitle->setText(s->title());
    m_title.positionGrid->setPosition(int(s->titlePosition()));
    m_title.clrColor->setColor(s->titleColor());
    m_exif.chkExif->setChecked(true);
    m_exif.chkExif->setChecked(s->isExifVisible());
    m_exif.chkInset->setChecked(s->doesExifInset());
    m_exif.positionGrid->setPosition(int(s->exifPosition()));
    m_exif.clrColor->setColor(s->exifColor());
    QItemSelectionModel* oldSelection = m_exif.listView->selectionModel();
    QAbstractItemModel* oldModel = m_exif.listView->model();
    m_exif.listView->setModel(new QStringListModel(m_exif.listView));
    delete oldSelection;
    delete oldModel;
    m_filling = false;
    updateExifList();
}

void CSlideshowSettingsView::updateExifList()
{
    auto* model = qobject_cast<QStringListModel*>(m_exif.listView->model());
    if (!model)
        return;
    const IptcDataDisplay catalogue;
    QStringList names;
    for (const QString& id : settings()->exifProperties())
        names << catalogue.getDisplayName(id);
    model->setStringList(names);
}

void CSlideshowSettingsView::doAutoAdvance(bool on)
{
    if (!m_filling)
        settings()->setDoAutoAdvance(on);
}

void CSlideshowSettingsView::durationPair(QSlider* slider, QDoubleSpinBox* box,
                                          void (CSlideshowSettings::*setter)(double))
{
    if (m_filling)
        return;
    double seconds = 0.0;
    if (sender() == slider) {
        seconds = valueFromSlider(slider->value(), 0, kSlideshowMaxSeconds, 0, kSlideshowSliderSteps);
        box->setValue(seconds);
    } else if (sender() == box) {
        seconds = box->value();
        slider->setValue(sliderValue(seconds, 0, kSlideshowMaxSeconds, 0, kSlideshowSliderSteps));
    } else {
        return;
    }
    (settings()->*setter)(seconds);
}

void CSlideshowSettingsView::slideDurationAction()
{
    durationPair(m_playback.sldrSlideDuration, m_playback.txtSlideDuration, &CSlideshowSettings::setSlideTime);
}

void CSlideshowSettingsView::doTransitionEffect(bool on)
{
    if (!m_filling)
        settings()->setDoTransitions(on);
}

void CSlideshowSettingsView::transitionDurationAction()
{
    durationPair(m_playback.sldrTransitionDuration, m_playback.txtTransitionDuration,
                 &CSlideshowSettings::setTransitionTime);
}

void CSlideshowSettingsView::pixelPair(QSlider* slider, QSpinBox* box, void (CSlideshowSettings::*setter)(int))
{
    if (m_filling)
        return;
    int value = 0;
    if (sender() == slider) {
        value = slider->value();
        box->setValue(value);
    } else if (sender() == box) {
        bool ok = false;
        value = box->cleanText().toInt(&ok, 10);
        if (!ok)
            value = 0;
        slider->setValue(value);
    } else {
        return;
    }
    (settings()->*setter)(value);
}

void CSlideshowSettingsView::frameWidthAction()
{
    pixelPair(m_layout.sldrFrameWidth, m_layout.txtFrameWidth, &CSlideshowSettings::setFrameWidth);
}

void CSlideshowSettingsView::frameHeightAction()
{
    pixelPair(m_layout.sldrFrameHeight, m_layout.txtFrameHeight, &CSlideshowSettings::setFrameHeight);
}

void CSlideshowSettingsView::backgroundLeftAction()
{
    pixelPair(m_layout.sldrBackgroundLeft, m_layout.txtBackgroundLeft, &CSlideshowSettings::setLeftPad);
}

void CSlideshowSettingsView::backgroundRightAction()
{
    pixelPair(m_layout.sldrBackgroundRight, m_layout.txtBackgroundRight, &CSlideshowSettings::setRightPad);
}

void CSlideshowSettingsView::backgroundTopAction()
{
    pixelPair(m_layout.sldrBackgroundTop, m_layout.txtBackgroundTop, &CSlideshowSettings::setTopPad);
}

void CSlideshowSettingsView::backgroundBottomAction()
{
    pixelPair(m_layout.sldrBackgroundBottom, m_layout.txtBackgroundBottom, &CSlideshowSettings::setBottomPad);
}

void CSlideshowSettingsView::showFrame(bool on)
{
    if (!m_filling)
        settings()->setFrameVisible(on);
}

void CSlideshowSettingsView::on_chkFrame_toggled(bool on)
{
    qDebug("chkFrame::toggled( %s)", on ? "true" : "false");
}

void CSlideshowSettingsView::on_chkFrame_clicked()
{
    qDebug("chkFrame::clicked()");
}

void CSlideshowSettingsView::showGuides(bool on)
{
    if (!m_filling)
        settings()->setGuidesVisible(on);
}

void CSlideshowSettingsView::setFrameColor(QColor color)
{
    if (!m_filling)
        settings()->setFrameColor(color);
}

void CSlideshowSettingsView::setBackgroundColor(QColor color)
{
    if (!m_filling)
        settings()->setBackgroundColor(color);
}

void CSlideshowSettingsView::showTitle(bool on)
{
    if (!m_filling)
        settings()->setTitleVisible(on);
}

void CSlideshowSettingsView::setTitleInset(bool on)
{
    if (!m_filling)
        settings()->setTitleInset(on);
}

void CSlideshowSettingsView::setTitleColor(QColor color)
{
    if (!m_filling)
        settings()->setTitleColor(color);
}

void CSlideshowSettingsView::titleFontAction()
{
    bool accepted = false;
    const QFont font = ModalRunner::current().chooseFont(settings()->titleFont(), accepted);
    if (accepted)
        settings()->setTitleFont(font);
}

void CSlideshowSettingsView::setTitle()
{
    if (!m_filling)
        settings()->setTitle(m_title.txtTitle->text());
}

void CSlideshowSettingsView::setTitlePosition(int position)
{
    if (!m_filling)
        settings()->setTitlePosition(CSlideshowSettings::ePosition(position));
}

void CSlideshowSettingsView::showExif(bool on)
{
    if (!m_filling)
        settings()->setExifVisible(on);
}

void CSlideshowSettingsView::setExifInset(bool on)
{
    if (!m_filling)
        settings()->setExifInset(on);
}

void CSlideshowSettingsView::setExifColor(QColor color)
{
    if (!m_filling)
        settings()->setExifColor(color);
}

void CSlideshowSettingsView::exifFontAction()
{
    bool accepted = false;
    const QFont font = ModalRunner::current().chooseFont(settings()->exifFont(), accepted);
    if (accepted)
        settings()->setExifFont(font);
}

void CSlideshowSettingsView::addExifAction()
{
    CExifDialog dialog(nullptr);
    const QStringList chosen = dialog.getExifProperties();
    QStringList properties = settings()->exifProperties();
    for (const QString& id : chosen)
        if (!properties.contains(id, Qt::CaseSensitive))
            properties << id;
    settings()->setExifProperties(properties);
    updateExifList();
}

void CSlideshowSettingsView::removeExifAction()
{
    QStringList properties = settings()->exifProperties();
    QList<int> rows;
    if (QItemSelectionModel* selection = m_exif.listView->selectionModel())
        for (const QModelIndex& index : selection->selectedIndexes())
            rows << index.row();
    std::sort(rows.begin(), rows.end());
    for (auto row = rows.crbegin(); row != rows.crend(); ++row) {
        qDebug() << "row: " << *row;
        if (*row >= 0 && *row < properties.size())
            properties.removeAt(*row);
    }
    settings()->setExifProperties(properties);
    updateExifList();
}

void CSlideshowSettingsView::setExifPosition(int position)
{
    if (!m_filling)
        settings()->setExifPosition(CSlideshowSettings::ePosition(position));
}

void CSlideshowSettingsView::playAction()
{
    if (m_controller->isPlaying()) {
        m_controller->stopShow();
        m_controller->setFullScreen(false);
        return;
    }
    if (m_fullScreen->isChecked())
        m_controller->setFullScreen(true);
    m_controller->startShow();
}

void CSlideshowSettingsView::slideShowStarted()
{
    m_play->setText(tr("Stop"));
}

void CSlideshowSettingsView::slideShowStopped()
{
    m_play->setText(tr("Play"));
}
