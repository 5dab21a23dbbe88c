#include "ui/preferences/CachePreferencesWidget.h"

#include "catalog/setup/CacheReducer.h"
#include "core/state/Globals.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSettings>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

const char kCacheSessionsKey[] = "/Preferences/Cache/sessions";
const char kCacheTimeKey[] = "/Preferences/Cache/time";
const char kCacheTimeUnitsKey[] = "/Preferences/Cache/timeUnits";
const char kCacheSizeLimitKey[] = "/Preferences/Cache/sizeLimit";

} // namespace

void Ui_CachePreferencesWidget::setupUi(QWidget* form)
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("CachePreferencesWidget", text); };
    form->setObjectName(QStringLiteral("CachePreferencesWidget"));
    form->resize(526, 327);
    form->setWindowTitle(tr("Form"));
    auto* outer = new QVBoxLayout(form);
    outer->setSpacing(0);
    groupBox_2 = new QGroupBox(tr("Import && Cache Settings"), form);
    groupBox_2->setObjectName(QStringLiteral("groupBox_2"));
    outer->addWidget(groupBox_2);
    auto* grid = new QGridLayout(groupBox_2);

    const QString previewsTip =
        tr("Uncheck to turn off the automatic generation of thumbnails and previews when you import and scan files. ")
        + QLatin1Char('\n') + tr("Note: When this setting is unchecked, you might not be able to view off-line files.");
    m_makeImportPreviews = new QCheckBox(tr("Create Previews during Importing and File System Browsing"), groupBox_2);
    m_makeImportPreviews->setObjectName(QStringLiteral("m_makeImportPreviews"));
    m_makeImportPreviews->setChecked(true);
    m_makeImportPreviews->setToolTip(previewsTip);
    grid->addWidget(m_makeImportPreviews, 0, 0, 1, 3);
    label_6 = new QLabel(tr("<b>Notice:</b> Some RAW files from Panasonic cameras and some TIFF files may not contain "
                            "an embedded thumbnail or preview. If you disable Previews, "
                            "<span style=\"text-decoration: underline;\">no thumbnails</span> will display for these "
                            "images."),
                         groupBox_2);
    label_6->setObjectName(QStringLiteral("label_6"));
    label_6->setTextFormat(Qt::RichText);
    label_6->setWordWrap(true);
    label_6->setIndent(20);
    label_6->setToolTip(previewsTip);
    grid->addWidget(label_6, 1, 0, 1, 3);
    grid->addItem(new QSpacerItem(20, 1, QSizePolicy::Minimum, QSizePolicy::Fixed), 2, 0);

    const QString sessionsTip = tr("How often do you want Zandrel 2 to check and reset the cache size?");
    label = new QLabel(tr("Check Cache Size every"), groupBox_2);
    label->setObjectName(QStringLiteral("label"));
    sessionsSpin = new QSpinBox(groupBox_2);
    sessionsSpin->setObjectName(QStringLiteral("sessionsSpin"));
    sessionsSpin->setAlignment(Qt::AlignRight);
    sessionsSpin->setRange(0, 50);
    sessionsSpin->setValue(1);
    label_4 = new QLabel(tr("sessions"), groupBox_2);
    label_4->setObjectName(QStringLiteral("label_4"));
    label_4->setMinimumWidth(50);
    for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(sessionsSpin), static_cast<QWidget*>(label_4)})
        w->setToolTip(sessionsTip);
    grid->addWidget(label, 3, 0);
    grid->addWidget(sessionsSpin, 3, 1);
    grid->addWidget(label_4, 3, 2);

    const QString timeTip = tr("When checking the cache size, always remove items older than this.  (Set to zero to disable.)");
    label_2 = new QLabel(tr("Remove cached items not viewed in the last"), groupBox_2);
    label_2->setObjectName(QStringLiteral("label_2"));
    timeSpin = new QSpinBox(groupBox_2);
    timeSpin->setObjectName(QStringLiteral("timeSpin"));
    timeSpin->setAlignment(Qt::AlignRight);
    timeSpin->setRange(0, 99);
    timeSpin->setValue(14);
    timeCombo = new QComboBox(groupBox_2);
    timeCombo->setObjectName(QStringLiteral("timeCombo"));
    timeCombo->addItems({tr("Days"), tr("Weeks"), tr("Months")});
    for (QWidget* w : {static_cast<QWidget*>(label_2), static_cast<QWidget*>(timeSpin), static_cast<QWidget*>(timeCombo)})
        w->setToolTip(timeTip);
    grid->addWidget(label_2, 4, 0);
    grid->addWidget(timeSpin, 4, 1);
    grid->addWidget(timeCombo, 4, 2);

    const QString sizeTip = tr("Keep the cache size below this amount. (Set to zero to empty the cache.)");
    label_3 = new QLabel(tr("Target Cache Size"), groupBox_2);
    label_3->setObjectName(QStringLiteral("label_3"));
    label_3->setToolTip(sizeTip);
    sizeSpin = new QSpinBox(groupBox_2);
    sizeSpin->setObjectName(QStringLiteral("sizeSpin"));
    sizeSpin->setAlignment(Qt::AlignRight);
    sizeSpin->setAccelerated(true);
    sizeSpin->setRange(0, 50000);
    sizeSpin->setSingleStep(128);
    sizeSpin->setValue(1024);
    sizeSpin->setToolTip(sizeTip);
    label_5 = new QLabel(tr("MB"), groupBox_2);
    label_5->setObjectName(QStringLiteral("label_5"));
    label_5->setMinimumWidth(50);
    label_5->setToolTip(tr("When checking cache size keep the cache size below this amount."));
    grid->addWidget(label_3, 5, 0);
    grid->addWidget(sizeSpin, 5, 1);
    grid->addWidget(label_5, 5, 2);
    grid->addItem(new QSpacerItem(28, 1, QSizePolicy::Minimum, QSizePolicy::Fixed), 6, 0);

    currentSizeLabel = new QLabel(tr("Current cache size: xx MB"), groupBox_2);
    currentSizeLabel->setObjectName(QStringLiteral("currentSizeLabel"));
    grid->addWidget(currentSizeLabel, 7, 0, 1, 3);
    grid->addItem(new QSpacerItem(127, 113, QSizePolicy::Minimum, QSizePolicy::Expanding), 8, 0);
}

CachePreferencesWidget::CachePreferencesWidget(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    setupUi(this);
    if (name)
        setObjectName(QString::fromLatin1(name));
}

CachePreferencesWidget::~CachePreferencesWidget() = default;

void CachePreferencesWidget::loadSettings()
{
    if (!globals)
        return;
    m_makeImportPreviews->setChecked(globals->makeImportPreviews);
    QSettings& store = globals->settings;
    // The pane's absent-key age, 2 weeks, is the reducer's 14 days.
    sessionsSpin->setValue(store.value(QLatin1String(kCacheSessionsKey), 1).toInt());
    timeSpin->setValue(store.value(QLatin1String(kCacheTimeKey), 2).toInt());
    timeCombo->setCurrentIndex(store.value(QLatin1String(kCacheTimeUnitsKey), 1).toInt());
    sizeSpin->setValue(store.value(QLatin1String(kCacheSizeLimitKey), 1024).toInt());
    // Walked once, when the dialog opens: the folder can be large.
    const unsigned long megabytes = CacheReducer::folderSize(QString(), 0) / 1048576UL;
    // Before the first run made the cache folder, its volume is that of the
    // nearest folder above it that exists.
    QString volume = CacheReducer::cacheFolder();
    while (!QFileInfo::exists(volume) && QFileInfo(volume).path() != volume)
        volume = QFileInfo(volume).path();
    const unsigned long available = CacheReducer::availableDiskSpace(volume);
    currentSizeLabel->setText(
        tr("Current cache size: %1 MB with %2 MB available").arg(megabytes).arg(available));
}

void CachePreferencesWidget::saveSettings()
{
    if (!globals)
        return;
    globals->setMakeImportPreviews(m_makeImportPreviews->isChecked());
    QSettings& store = globals->settings;
    store.setValue(QLatin1String(kCacheSessionsKey), sessionsSpin->value());
    store.setValue(QLatin1String(kCacheTimeKey), timeSpin->value());
    store.setValue(QLatin1String(kCacheTimeUnitsKey), timeCombo->currentIndex());
    store.setValue(QLatin1String(kCacheSizeLimitKey), sizeSpin->value());
}
