#include "ui/viewer/panels/DevelStats.h"

#include "commands/selection/Commander.h"
#include "commands/selection/SelectionList.h"
#include "core/state/Globals.h"
#include "exif/ExifList.h"
#include "library/versions/ExifAsset.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/versions/VersionAllocator.h"
#include "library/versions/VersionAsset.h"
#include "tasks/threads/AutoUser.h"
#include "ui/viewer/panels/DSModel.h"
#include "ui/widgets/CIconButton.h"
#include "ui/frame/UberWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDebug>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMap>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const char* const kProcessCenterKey = "/DevelSettings/processCenter";

QCheckBox* develStatsCheck(const char* name, const QString& text, const QString& tip, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    box->setToolTip(tip);
    return box;
}

} // namespace

DevelStats::DevelStats(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DevelStats"));
    setWindowTitle(tr("Form"));
    resize(519, 364);
    QFont small = font();
    small.setPointSize(11);
    setFont(small);

    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_3"));
    statTable = new QTableView(this);
    statTable->setObjectName(QStringLiteral("statTable"));
    statTable->setMinimumSize(435, 210);
    outer->addWidget(statTable);

    auto* bottom = new QHBoxLayout();
    bottom->setObjectName(QStringLiteral("bottomHorizontalLayout"));
    groupBox = new QGroupBox(tr("Raw Processing"), this);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    auto* raw = new QVBoxLayout(groupBox);
    raw->setObjectName(QStringLiteral("verticalLayout"));
    blackSub = develStatsCheck("blackSub", tr("Black Subtraction"), tr("Subtract Black level from raw data."), groupBox);
    inputScale = develStatsCheck("inputScale", tr("Input Scalling"), tr("Scale Raw Data to full range post black op."),
                                 groupBox);
    applyGains = develStatsCheck("applyGains", tr("Apply Gains"), tr("Apply WB Gains to raw data."), groupBox);
    chkHighlightRecovery =
        develStatsCheck("chkHighlightRecovery", tr("Highlight Recovery"), tr("Apply HR to raw data."), groupBox);
    for (QCheckBox* box : {blackSub, inputScale, applyGains, chkHighlightRecovery})
        raw->addWidget(box);
    bottom->addWidget(groupBox);

    auto* right = new QVBoxLayout();
    right->setObjectName(QStringLiteral("bottomRightVerticalLayout"));
    right->setSpacing(5);
    right->setContentsMargins(7, 0, 0, 0);
    seriesGroupBox = new QGroupBox(tr("Series"), this);
    seriesGroupBox->setObjectName(QStringLiteral("seriesGroupBox"));
    auto* series = new QHBoxLayout(seriesGroupBox);
    series->setObjectName(QStringLiteral("seriesLayout"));
    series->setSpacing(5);
    series->setContentsMargins(5, 5, 5, 5);
    lblSeries = new QLabel(seriesGroupBox);
    lblSeries->setObjectName(QStringLiteral("lblSeries"));
    lblSeries->setFont(small);
    lblSeries->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblSeries->setWordWrap(true);
    lblSeries->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    series->addWidget(lblSeries, 100);
    btnCopy = new CIconButton(seriesGroupBox);
    btnCopy->setObjectName(QStringLiteral("btnCopy"));
    btnCopy->setToolTip(tr("Copy the Series text."));
    series->addWidget(btnCopy);
    right->addWidget(seriesGroupBox, 1000);
    processCenter = new QCheckBox(tr("Process Center"), this);
    processCenter->setObjectName(QStringLiteral("processCenter"));
    right->addWidget(processCenter);
    auto* iso = new QHBoxLayout();
    iso->setObjectName(QStringLiteral("isoCalcLayout"));
    iso->setSpacing(5);
    isoLabel = new QLabel(tr("Iso:"), this);
    isoLabel->setObjectName(QStringLiteral("isoLabel"));
    iso->addWidget(isoLabel, 100);
    calculateButton = new QPushButton(tr("Calculate"), this);
    calculateButton->setObjectName(QStringLiteral("calculateButton"));
    iso->addWidget(calculateButton);
    iso->addItem(new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    calcSeries = new QPushButton(tr("Calc Series"), this);
    calcSeries->setObjectName(QStringLiteral("calcSeries"));
    iso->addWidget(calcSeries);
    right->addLayout(iso);
    bottom->addLayout(right);
    outer->addLayout(bottom);

    m_model = new DSModel;
    statTable->setModel(m_model);
    m_selection = [] {
        UberWindow* top = globals ? globals->getTopWindow() : nullptr;
        SelectionList* list = top ? top->selectionList() : nullptr;
        return list ? list->selectedDbIDs() : QList<DbID>();
    };

    connect(blackSub, &QCheckBox::toggled, this, &DevelStats::on_blackSub_toggled);
    connect(inputScale, &QCheckBox::toggled, this, &DevelStats::on_inputScale_toggled);
    connect(applyGains, &QCheckBox::toggled, this, &DevelStats::on_applyGains_toggled);
    connect(chkHighlightRecovery, &QCheckBox::toggled, this, &DevelStats::on_chkHighlightRecovery_toggled);
    connect(processCenter, &QCheckBox::toggled, this, &DevelStats::on_processCenter_toggled);
    connect(calculateButton, &QPushButton::clicked, this, &DevelStats::on_calculateButton_clicked);
    connect(calcSeries, &QPushButton::clicked, this, &DevelStats::on_calcSeries_clicked);
    connect(btnCopy, &CIconButton::clicked, this, &DevelStats::on_btnCopy_clicked);
    connect(Commander::instance(), &Commander::hotnessChanged, this,
            [this](const AssetPtr<VersionAsset>& hot) { hotnessChanged(hot); });
    hotnessChanged(Commander::instance()->hotness());

    btnCopy->setIcon(QIcon((globals ? globals->systemHome.toQString() : QString()) + QStringLiteral("/images/copy.svg")));
    lblSeries->setText(QString());
    loadSettings();
}

DevelStats::~DevelStats()
{
    delete m_model;
}

void DevelStats::setSelectionSource(std::function<QList<DbID>()> source)
{
    m_selection = std::move(source);
}

void DevelStats::loadSettings()
{
    const QSignalBlocker blocker(this);
    if (globals) {
        blackSub->setChecked(globals->blackSub.load());
        applyGains->setChecked(globals->applyGains.load());
        inputScale->setChecked(globals->inputScale.load());
        chkHighlightRecovery->setChecked(globals->hrON);
        processCenter->setChecked(globals->settings.value(QLatin1String(kProcessCenterKey), true).toBool());
    }
}

void DevelStats::saveSettings() {}

int DevelStats::isoOf(const AssetPtr<VersionAsset>& version)
{
    if (!version)
        return 0;
    AutoUser user;
    const AssetPtr<ImageMasterAsset> master(version->imageMaster());
    if (!master || master->waitBlock(user) != 0)
        return 0;
    const AssetPtr<ExifAsset> exif = master->exifAsset();
    if (!exif || exif->waitBlock(user) != 0 || !exif->exifList)
        return 0;
    bool read = false;
    const int iso = exif->exifList->getInt(ExifList::kTIFFTAG_ISO, 0, read);
    return read ? iso : 0;
}

void DevelStats::hotnessChanged(AssetPtr<VersionAsset> newhot)
{
    if (newhot)
        isoLabel->setText(QStringLiteral("Iso: %1").arg(isoOf(newhot)));
    m_model->setVersion(newhot);
    calculateButton->setEnabled(bool(newhot));
    calcSeries->setEnabled(bool(newhot));
}

void DevelStats::on_calculateButton_clicked()
{
    qDebug("Clicked");
    m_model->calculate(processCenter->isChecked(), DbID(), nullptr, 0);
}

void DevelStats::on_calcSeries_clicked()
{
    QProgressDialog progress(tr("Processing Devel Stas"), tr("Cancel"), 0, 0, this, window()->windowFlags());
    const QList<DbID> ids = m_selection ? m_selection() : QList<DbID>();
    const int n = ids.size();
    progress.setMaximum(6 * n);
    const bool black = globals ? globals->blackSub.load() : true;
    const bool gains = globals ? globals->applyGains.load() : true;
    const bool scale = globals ? globals->inputScale.load() : true;
    const bool hr = globals ? globals->hrON : true;
    if (globals) {
        globals->blackSub = false;
        globals->applyGains = false;
        globals->inputScale = false;
        globals->sethrON(false);
    }
    QMap<int, int> medians;
    for (int i = 0; i < n; ++i) {
        progress.setValue(5 * i);
        if (m_model->calculate(processCenter->isChecked(), ids.at(i), &progress, 5 * i)) {
            const AssetPtr<VersionAsset> version(
                dynamic_cast<VersionAsset*>(VersionAllocator::instance()->findAsset(ids.at(i)).get()));
            medians.insert(isoOf(version), m_model->value(4, 2));
        }
        // Cancel ends the series once the version under way is measured.
        if (progress.wasCanceled())
            break;
    }
    QString text(QLatin1Char('"'));
    for (auto it = medians.constBegin(); it != medians.constEnd(); ++it)
        text += QStringLiteral("%1,%2 ").arg(it.key()).arg(it.value());
    text += QLatin1Char('"');
    progress.hide();
    lblSeries->setText(text);
    if (globals) {
        globals->blackSub = black;
        globals->applyGains = gains;
        globals->inputScale = scale;
        globals->sethrON(hr);
    }
}

void DevelStats::on_blackSub_toggled(bool on)
{
    if (!signalsBlocked() && globals)
        globals->blackSub = on;
}

void DevelStats::on_inputScale_toggled(bool on)
{
    if (!signalsBlocked() && globals)
        globals->inputScale = on;
}

void DevelStats::on_applyGains_toggled(bool on)
{
    if (!signalsBlocked() && globals)
        globals->applyGains = on;
}

void DevelStats::on_processCenter_toggled(bool on)
{
    if (!signalsBlocked() && globals)
        globals->settings.setValue(QLatin1String(kProcessCenterKey), on);
}

void DevelStats::on_chkHighlightRecovery_toggled(bool on)
{
    if (!signalsBlocked() && globals)
        globals->sethrON(on);
}

void DevelStats::on_btnCopy_clicked()
{
    QApplication::clipboard()->setText(lblSeries->text());
}
