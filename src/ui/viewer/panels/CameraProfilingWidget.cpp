#include "ui/viewer/panels/CameraProfilingWidget.h"

#include "color/Spline.h"
#include "commands/bulk/SettingsChangedCmd.h"
#include "commands/selection/Commander.h"
#include "core/state/Globals.h"
#include "library/output/CameraProfiler.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/threads/AutoUser.h"
#include "ui/base/ModalRunner.h"
#include "ui/widgets/BLabel.h"
#include "ui/widgets/CIconButton.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QCheckBox>
#include <QDebug>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

// ---- SplineWidget ----

SplineWidget::SplineWidget(QWidget* parent) : QWidget(parent) {}

QRect SplineWidget::frameFor(const QSize& size)
{
    const int side = std::min(size.width(), size.height());
    return QRect((size.width() - side) / 2, (size.height() - side) / 2, side, side);
}

void SplineWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect f = frameFor(size());
    const int side = f.width();
    painter.setPen(QPen(QColor(Qt::darkBlue), 3));
    painter.drawRect(f);
    painter.setPen(QPen(QColor(Qt::darkBlue), 2));
    painter.drawRect(QRect(f.left(), f.bottom() - side / 2, side / 2, side / 2));
    painter.setPen(QPen(QColor(Qt::darkBlue), 1));
    painter.drawRect(QRect(f.left(), f.bottom() - side / 4, side / 4, side / 4));
    if (!spline)
        return;
    painter.setRenderHint(QPainter::Antialiasing, true);
    drawSpline(painter, f);
    painter.setBrush(QColor(Qt::darkGreen));
    painter.setPen(QPen(QColor(Qt::darkGreen), 0));
    for (int i = 1; i < spline->count(); ++i)
        painter.drawEllipse(QPointF(f.left() + spline->pointX(i) * side, f.bottom() - spline->pointY(i) * side), 2, 2);
}

void SplineWidget::drawSpline(QPainter& painter, QRect frame)
{
    const int side = frame.width();
    if (side <= 0)
        return;
    QPainterPath path(QPointF(frame.left(), frame.bottom()));
    for (int i = 0; i < side; ++i) {
        double t = double(i) / side;
        double y = 0.0;
        spline->applySpline(spline->count(), t, y);
        path.lineTo(frame.left() + double(i), frame.bottom() - y * side);
    }
    painter.setPen(QPen(QColor(Qt::darkRed), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

// ---- CameraProfilingWidget ----

namespace {

// Texts of the form, translated in its own context.
QString cameraProfilingText(const char* text)
{
    return QCoreApplication::translate("CameraProfiling", text);
}

QString profilingUserFolder(const QString& name)
{
    return QDir(globals ? globals->userHome.toQString() : QString()).absoluteFilePath(name);
}

} // namespace

void Ui_CameraProfiling::setupUi(QWidget* form)
{
    form->setObjectName(QStringLiteral("CameraProfiling"));
    form->resize(604, 558);
    auto* outer = new QVBoxLayout(form);
    outer->setObjectName(QStringLiteral("verticalLayout_5"));
    outer->setSpacing(7);
    auto* top = new QHBoxLayout();
    top->setObjectName(QStringLiteral("horizontalLayout_5"));
    top->setSpacing(7);

    auto* left = new QGroupBox(form);
    left->setObjectName(QStringLiteral("groupBox_2"));
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    chkInputProfile = new QCheckBox(cameraProfilingText("Input Profile"), left);
    chkInputProfile->setObjectName(QStringLiteral("chkInputProfile"));
    leftLayout->addWidget(chkInputProfile);
    auto* profileRow = new QHBoxLayout();
    profileRow->setObjectName(QStringLiteral("horizontalLayout_2"));
    txtInputProfile = new QLineEdit(left);
    txtInputProfile->setObjectName(QStringLiteral("txtInputProfile"));
    // Versions name their profile by path: the field shows it, the button
    // and the list change it.
    txtInputProfile->setReadOnly(true);
    profileRow->addWidget(txtInputProfile);
    btnInputProfile = new CIconButton(left);
    btnInputProfile->setObjectName(QStringLiteral("btnInputProfile"));
    btnInputProfile->setToolTip(cameraProfilingText("Choose an input profile"));
    btnInputProfile->setIcon(
        QIcon((globals ? globals->systemHome.toQString() : QString()) + QStringLiteral("/images/folder.svg")));
    btnInputProfile->setIconSize(QSize(20, 20));
    profileRow->addWidget(btnInputProfile);
    leftLayout->addLayout(profileRow);
    auto* generated = new QGroupBox(cameraProfilingText("Generated Profiles"), left);
    generated->setObjectName(QStringLiteral("groupBox"));
    auto* generatedLayout = new QVBoxLayout(generated);
    generatedLayout->setObjectName(QStringLiteral("verticalLayout"));
    lstGeneratedProfiles = new QListView(generated);
    lstGeneratedProfiles->setObjectName(QStringLiteral("lstGeneratedProfiles"));
    lstGeneratedProfiles->setMaximumWidth(190);
    lstGeneratedProfiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    generatedLayout->addWidget(lstGeneratedProfiles);
    leftLayout->addWidget(generated);
    auto* tiffRow = new QHBoxLayout();
    tiffRow->setObjectName(QStringLiteral("horizontalLayout_3"));
    tiffRow->addStretch(1);
    btnCreateProfileTiff = new QPushButton(cameraProfilingText("Create Profile TIFF"), left);
    btnCreateProfileTiff->setObjectName(QStringLiteral("btnCreateProfileTiff"));
    tiffRow->addWidget(btnCreateProfileTiff);
    leftLayout->addLayout(tiffRow);
    top->addWidget(left);

    auto* right = new QGroupBox(form);
    right->setObjectName(QStringLiteral("groupBox_3"));
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setObjectName(QStringLiteral("verticalLayout_3"));
    chkEqualizer = new QCheckBox(cameraProfilingText("Enable Equalizer"), right);
    chkEqualizer->setObjectName(QStringLiteral("chkEqualizer"));
    rightLayout->addWidget(chkEqualizer);
    auto* exposureRow = new QHBoxLayout();
    exposureRow->setObjectName(QStringLiteral("horizontalLayout"));
    exposureRow->setSpacing(5);
    lblRawExposure = new BLabel(right);
    lblRawExposure->setObjectName(QStringLiteral("lblRawExposure"));
    lblRawExposure->setText(cameraProfilingText("RAW Exp."));
    exposureRow->addWidget(lblRawExposure);
    sldrExposure = new QSlider(Qt::Horizontal, right);
    sldrExposure->setObjectName(QStringLiteral("sldrExposure"));
    sldrExposure->setRange(-300, 300);
    exposureRow->addWidget(sldrExposure);
    spinExposure = new QDoubleSpinBox(right);
    spinExposure->setObjectName(QStringLiteral("spinExposure"));
    spinExposure->setRange(-99.99, 99.99);
    spinExposure->setDecimals(2);
    spinExposure->setValue(0);
    spinExposure->setFrame(true);
    spinExposure->setButtonSymbols(QAbstractSpinBox::NoButtons);
    exposureRow->addWidget(spinExposure);
    rightLayout->addLayout(exposureRow);
    splineWidget = new SplineWidget(right);
    splineWidget->setObjectName(QStringLiteral("splineWidget"));
    splineWidget->setMinimumSize(250, 250);
    rightLayout->addWidget(splineWidget);
    top->addWidget(right);
    outer->addLayout(top);

    auto* bottom = new QGroupBox(cameraProfilingText("Spline"), form);
    bottom->setObjectName(QStringLiteral("groupBox_4"));
    auto* bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setObjectName(QStringLiteral("verticalLayout_4"));
    auto* radios = new QHBoxLayout();
    radios->setObjectName(QStringLiteral("horizontalLayout_4"));
    radEqualizer = new QRadioButton(cameraProfilingText("Equalizer"), bottom);
    radEqualizer->setObjectName(QStringLiteral("radEqualizer"));
    radCustomSpline = new QRadioButton(cameraProfilingText("Custom Spline"), bottom);
    radCustomSpline->setObjectName(QStringLiteral("radCustomSpline"));
    splineGroup = new QButtonGroup(form);
    splineGroup->setObjectName(QStringLiteral("splineGroup"));
    splineGroup->addButton(radEqualizer);
    splineGroup->addButton(radCustomSpline);
    radios->addWidget(radEqualizer);
    radios->addWidget(radCustomSpline);
    radios->addStretch(1);
    btnSplinePopout = new QPushButton(cameraProfilingText("Popout"), bottom);
    btnSplinePopout->setObjectName(QStringLiteral("btnSplinePopout"));
    radios->addWidget(btnSplinePopout);
    bottomLayout->addLayout(radios);
    auto* grid = new QGridLayout();
    grid->setObjectName(QStringLiteral("gridLayout"));
    auto* in = new QLabel(cameraProfilingText("In:"), bottom);
    in->setObjectName(QStringLiteral("label_2"));
    in->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(in, 0, 0);
    txtSplineIn = new QLineEdit(bottom);
    txtSplineIn->setObjectName(QStringLiteral("txtSplineIn"));
    grid->addWidget(txtSplineIn, 0, 1);
    auto* out = new QLabel(cameraProfilingText("Out:"), bottom);
    out->setObjectName(QStringLiteral("label_3"));
    out->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(out, 1, 0);
    txtSplineOut = new QLineEdit(bottom);
    txtSplineOut->setObjectName(QStringLiteral("txtSplineOut"));
    grid->addWidget(txtSplineOut, 1, 1);
    bottomLayout->addLayout(grid);
    outer->addWidget(bottom);
    retranslateUi(form);
}

void Ui_CameraProfiling::retranslateUi(QWidget* form)
{
    form->setWindowTitle(cameraProfilingText("Camera Profiling"));
}

CameraProfilingWidget::CameraProfilingWidget(QWidget* parent) : QWidget(parent)
{
    setupUi(this);
    // No spline is edited here: the choice and the point fields show but
    // do not act.
    for (QWidget* w : {static_cast<QWidget*>(radEqualizer), static_cast<QWidget*>(radCustomSpline),
                       static_cast<QWidget*>(txtSplineIn), static_cast<QWidget*>(txtSplineOut)})
        w->setEnabled(false);

    connect(chkEqualizer, &QCheckBox::toggled, this, &CameraProfilingWidget::on_chkEqualizer_toggled);
    connect(sldrExposure, &QSlider::valueChanged, this, &CameraProfilingWidget::on_sldrExposure_valueChanged);
    connect(spinExposure, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &CameraProfilingWidget::on_spinExposure_valueChanged);
    connect(lblRawExposure, &BLabel::doubleClicked, this, &CameraProfilingWidget::on_lblRawExposure_doubleClicked);
    connect(btnSplinePopout, &QPushButton::clicked, this, &CameraProfilingWidget::on_btnSplinePopout_clicked);
    connect(chkInputProfile, &QCheckBox::toggled, this, &CameraProfilingWidget::on_chkInputProfile_toggled);
    connect(btnInputProfile, &CIconButton::clicked, this, &CameraProfilingWidget::on_btnInputProfile_clicked);
    connect(btnCreateProfileTiff, &QPushButton::clicked, this, &CameraProfilingWidget::on_btnCreateProfileTiff_clicked);
    if (!connect(Commander::instance(), &Commander::hotnessChanged, this,
                 [this](const AssetPtr<VersionAsset>& hot) { hotnessChanged(hot); }))
        qDebug("CameraProfilingWidget::CameraProfilingWidget(): Couldn't connect to hotnessChanged.");

    m_profiles = new QFileSystemModel(this);
    m_profiles->setFilter(QDir::Files | QDir::NoDotAndDotDot);
    m_profiles->setNameFilters({QStringLiteral("*.icc"), QStringLiteral("*.icm")});
    m_profiles->setNameFilterDisables(false);
    m_profiles->setReadOnly(true);
    const QString folder = globals ? globals->generatedProfilesFolder() : QString();
    lstGeneratedProfiles->setModel(m_profiles);
    lstGeneratedProfiles->setRootIndex(m_profiles->setRootPath(folder));
    connect(lstGeneratedProfiles->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CameraProfilingWidget::generatedProfiles_selectionChanged);
    hotnessChanged(Commander::instance()->hotness());
}

CameraProfilingWidget::~CameraProfilingWidget()
{
    if (m_version) {
        removeAsset(BaseAssetPtr(m_version.get()));
        removeAsset(BaseAssetPtr(m_version->settingsAsset().get()));
    }
}

void CameraProfilingWidget::hotnessChanged(AssetPtr<VersionAsset> version)
{
    if (m_version) {
        removeAsset(BaseAssetPtr(m_version.get()));
        removeAsset(BaseAssetPtr(m_version->settingsAsset().get()));
    }
    m_version = std::move(version);
    lstGeneratedProfiles->clearSelection();
    btnCreateProfileTiff->setEnabled(bool(m_version));
    if (!m_version)
        return;
    const AssetPtr<SettingsAsset> settings = m_version->settingsAsset();
    addAsset(BaseAssetPtr(m_version.get()), 0);
    addAsset(BaseAssetPtr(settings.get()), 0);
    AutoUser user;
    if (m_version->waitBlock(user) != 0 || settings->waitBlock(user) != 0)
        return;
    settingsChanged(settings, m_version, nullptr, false);
}

void CameraProfilingWidget::settingsChanged(const AssetPtr<SettingsAsset>& settingsAsset,
                                            const AssetPtr<VersionAsset>&, Settings*, bool before)
{
    if (before || !settingsAsset)
        return;
    AutoUser user;
    if (settingsAsset->waitBlock(user) != 0)
        return;
    Settings copy(true);
    {
        SettingsDataLocker locker(settingsAsset.get());
        const SettingsLayer* base = settingsAsset->settings.layerByID(0);
        if (!base || !base->options)
            return;
        *copy.layerByID(0)->options = *base->options;
    }
    updateUi(&copy);
}

void CameraProfilingWidget::assetComplete(const BaseAssetPtr&, int) {}

void CameraProfilingWidget::updateUi(Settings* settings)
{
    const SettingsLayer* base = settings ? settings->layerByID(0) : nullptr;
    const OptionList* options = base ? base->options : nullptr;
    if (!options)
        return;
    const auto on = [options](const char* name) {
        return options->contains(QLatin1String(name), 0) && options->getBool(QLatin1String(name));
    };
    blockControlSignals(true);
    chkEqualizer->setChecked(on("enableRawExposure"));
    const double x = options->contains(QStringLiteral("rawExposure"), 0) ? options->getDouble(QStringLiteral("rawExposure"))
                                                                          : 0.0;
    sldrExposure->setValue(int(std::trunc(100.0 * x)));
    spinExposure->setValue(x);
    chkInputProfile->setChecked(on("enableInputProfile"));
    txtInputProfile->setText(options->contains(QStringLiteral("inputProfile"), 0)
                                 ? QFileInfo(options->getString(QStringLiteral("inputProfile")).toQString()).fileName()
                                 : QString());
    blockControlSignals(false);
}

void CameraProfilingWidget::blockControlSignals(bool block)
{
    for (QObject* control : {static_cast<QObject*>(chkInputProfile), static_cast<QObject*>(txtInputProfile),
                             static_cast<QObject*>(chkEqualizer), static_cast<QObject*>(sldrExposure),
                             static_cast<QObject*>(spinExposure), static_cast<QObject*>(radEqualizer),
                             static_cast<QObject*>(radCustomSpline), static_cast<QObject*>(txtSplineIn),
                             static_cast<QObject*>(txtSplineOut)})
        control->blockSignals(block);
}

void CameraProfilingWidget::postSettings(Settings* settings, QString text)
{
    std::unique_ptr<Settings> owned(settings);
    if (!m_version)
        return;
    QList<DbID> ids{m_version->id()};
    Commander::instance()->push(new SettingsChangedCmd(ids, owned.release(), text, QStringList()));
}

namespace {

Settings* profilingChange(const std::function<void(OptionList&)>& set)
{
    auto* change = new Settings(true);
    OptionList& options = *change->layerByID(0)->options;
    set(options);
    options.setBool(QStringLiteral("optionchanged"), 0, true);
    return change;
}

} // namespace

void CameraProfilingWidget::on_chkEqualizer_toggled(bool on)
{
    postSettings(profilingChange([on](OptionList& o) { o.setBool(QStringLiteral("enableRawExposure"), 0, on); }),
                 on ? tr("Enable Equalizer") : tr("Disable Equalizer"));
}

void CameraProfilingWidget::on_sldrExposure_valueChanged(int value)
{
    postSettings(profilingChange([value](OptionList& o) { o.setDouble(QStringLiteral("rawExposure"), 0, value * 0.01); }),
                 tr("RAW Exposure"));
}

void CameraProfilingWidget::on_spinExposure_valueChanged(double value)
{
    postSettings(profilingChange([value](OptionList& o) { o.setDouble(QStringLiteral("rawExposure"), 0, value); }),
                 tr("RAW Exposure"));
}

void CameraProfilingWidget::on_lblRawExposure_doubleClicked()
{
    postSettings(profilingChange([](OptionList& o) { o.setDouble(QStringLiteral("rawExposure"), 0, 0.0); }),
                 tr("RAW Exposure"));
}

void CameraProfilingWidget::on_chkInputProfile_toggled(bool on)
{
    postSettings(profilingChange([on](OptionList& o) { o.setBool(QStringLiteral("enableInputProfile"), 0, on); }),
                 on ? tr("Enable Input Profile") : tr("Disable Input Profile"));
}

void CameraProfilingWidget::postInputProfile(const QString& path)
{
    postSettings(profilingChange([&path](OptionList& o) {
                     o.setString(QStringLiteral("inputProfile"), 0, path);
                     o.setBool(QStringLiteral("enableInputProfile"), 0, true);
                 }),
                 tr("Input Profile"));
}

void CameraProfilingWidget::generatedProfiles_selectionChanged(const QItemSelection& selected, const QItemSelection&)
{
    if (selected.isEmpty() || selected.indexes().isEmpty())
        return;
    const QString path = m_profiles->filePath(selected.indexes().first());
    if (QFileInfo(path).isFile())
        postInputProfile(path);
}

void CameraProfilingWidget::on_btnInputProfile_clicked()
{
    const QString path = ModalRunner::current().chooseFile(this, tr("Choose an input profile"),
                                                           globals ? globals->generatedProfilesFolder() : QString(),
                                                           tr("ICC profiles (*.icc *.icm)"));
    if (path.isEmpty())
        return;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (QFileInfo(path).isFile() && (suffix == QLatin1String("icc") || suffix == QLatin1String("icm")))
        postInputProfile(path);
}

void CameraProfilingWidget::on_btnCreateProfileTiff_clicked()
{
    if (!m_version)
        return;
    const QString path = CameraProfiler::saveProfileImage(m_version, profilingUserFolder(QStringLiteral("Profile Images")));
    if (path.isEmpty()) {
        qDebug("CameraProfilingWidget::on_btnCreateProfileTiff_clicked() - Error saving profile image.");
        Commander::instance()->showMessage(tr("The profile image could not be saved."), 5, false);
        return;
    }
    qDebug().noquote() << "Profile image saved to:" << QStringLiteral("\"%1\"").arg(path);
    Commander::instance()->showMessage(tr("Profile image saved to %1").arg(path), 5, false);
}

void CameraProfilingWidget::on_btnSplinePopout_clicked()
{
    if (!m_popout) {
        m_popout = std::make_unique<SplineWidget>();
        m_popout->setWindowTitle(tr("Spline"));
        m_popout->resize(300, 300);
    }
    m_popout->show();
    m_popout->activateWindow();
    m_popout->raise();
}
