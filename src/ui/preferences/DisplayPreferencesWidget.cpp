#include "ui/preferences/DisplayPreferencesWidget.h"

#include "core/state/Globals.h"
#include "ui/base/ModalRunner.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/viewer/scene/MultiImageView.h"
#include "ui/widgets/CHudWidget.h"

#include <QCoreApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMutex>
#include <QMutexLocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QMutex s_displayPaneSetsLock;

DisplayPreferencesWidget::MetadataSets& displayPaneSets()
{
    static DisplayPreferencesWidget::MetadataSets sets;
    return sets;
}

// The installed access, when the global state holds a manager.
DisplayPreferencesWidget::MetadataSets displayPaneManager()
{
    if (!globals || !globals->iptcDataManager)
        return {};
    QMutexLocker hold(&s_displayPaneSetsLock);
    return displayPaneSets();
}

// The round shape of the magnifier panel's mask.
constexpr unsigned kRoundMaskFlag = 4;

QLabel* displayPaneLabel(const char* name, const QString& text, QWidget* parent, const QString& tip = QString())
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setToolTip(tip);
    return label;
}

QSpinBox* displayPaneSpin(const char* name, int low, int high, int value, QWidget* parent)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setRange(low, high);
    spin->setValue(value);
    spin->setAlignment(Qt::AlignRight);
    return spin;
}

QString displayPaneDateHelp()
{
    const auto rows = [](const QList<QPair<const char*, QString>>& entries) {
        QString out;
        for (const auto& entry : entries)
            out += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>").arg(QLatin1String(entry.first), entry.second);
        return out;
    };
    const QString date = rows({
        {"d", DisplayPreferencesWidget::tr("the day as number without a leading zero (1 to 31)")},
        {"dd", DisplayPreferencesWidget::tr("the day as number with a leading zero (01 to 31)")},
        {"ddd", DisplayPreferencesWidget::tr("the abbreviated localized day name (e.g. 'Mon' to 'Sun')")},
        {"dddd", DisplayPreferencesWidget::tr("the long localized day name (e.g. 'Monday' to 'Sunday')")},
        {"M", DisplayPreferencesWidget::tr("the month as number without a leading zero (1 to 12)")},
        {"MM", DisplayPreferencesWidget::tr("the month as number with a leading zero (01 to 12)")},
        {"MMM", DisplayPreferencesWidget::tr("the abbreviated localized month name (e.g. 'Jan' to 'Dec')")},
        {"MMMM", DisplayPreferencesWidget::tr("the long localized month name (e.g. 'January' to 'December')")},
        {"yy", DisplayPreferencesWidget::tr("the year as two digit number (00 to 99)")},
        {"yyyy", DisplayPreferencesWidget::tr("the year as four digit number")},
    });
    const QString time = rows({
        {"h", DisplayPreferencesWidget::tr("the hour without a leading zero (0 to 23 or 1 to 12 if AM/PM display)")},
        {"hh", DisplayPreferencesWidget::tr("the hour with a leading zero (00 to 23 or 01 to 12 if AM/PM display)")},
        {"H", DisplayPreferencesWidget::tr("the hour without a leading zero (0 to 23, even with AM/PM display)")},
        {"HH", DisplayPreferencesWidget::tr("the hour with a leading zero (00 to 23, even with AM/PM display)")},
        {"m", DisplayPreferencesWidget::tr("the minute without a leading zero (0 to 59)")},
        {"mm", DisplayPreferencesWidget::tr("the minute with a leading zero (00 to 59)")},
        {"s", DisplayPreferencesWidget::tr("the second without a leading zero (0 to 59)")},
        {"ss", DisplayPreferencesWidget::tr("the second with a leading zero (00 to 59)")},
        {"z", DisplayPreferencesWidget::tr("the milliseconds without leading zeroes (0 to 999)")},
        {"zzz", DisplayPreferencesWidget::tr("the milliseconds with leading zeroes (000 to 999)")},
        {"AP or A", DisplayPreferencesWidget::tr("use AM/PM display; AP is replaced by either \"AM\" or \"PM\"")},
        {"ap or a", DisplayPreferencesWidget::tr("use am/pm display; ap is replaced by either \"am\" or \"pm\"")},
    });
    return DisplayPreferencesWidget::tr("Sets the format for date displays.") +
           QStringLiteral("<table><tr><th>%1</th><th>%2</th></tr>%3</table>"
                          "<table><tr><th>%4</th><th>%2</th></tr>%5</table>")
               .arg(DisplayPreferencesWidget::tr("Date Expression"), DisplayPreferencesWidget::tr("Output"), date,
                    DisplayPreferencesWidget::tr("Time Expression"), time);
}

} // namespace

void DisplayPreferencesWidget::installMetadataSets(MetadataSets sets)
{
    QMutexLocker hold(&s_displayPaneSetsLock);
    displayPaneSets() = std::move(sets);
}

void Ui_DisplayPreferencesWidget::setupUi(QWidget* form)
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("DisplayPreferencesWidget", text); };
    form->setObjectName(QStringLiteral("DisplayPreferencesWidget"));
    form->resize(532, 506);
    auto* outer = new QVBoxLayout(form);
    outer->setObjectName(QStringLiteral("verticalLayout"));
    auto* group = new QGroupBox(tr(" Display "), form);
    group->setObjectName(QStringLiteral("DisplayGroup"));
    outer->addWidget(group);
    auto* grid = new QGridLayout(group);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(0, 10);

    auto* background = displayPaneLabel("m_imageLabel_2", tr("Background: Preview Panel*"), group,
                                        tr("Color in  Preview Panel  display area."));
    background->setMaximumHeight(22);
    m_imageSwatch = new QFrame(group);
    m_imageSwatch->setObjectName(QStringLiteral("m_imageSwatch"));
    m_imageSwatch->setFixedSize(22, 22);
    m_imageSwatch->setFrameShape(QFrame::Box);
    m_imageSwatch->setAutoFillBackground(true);
    m_imageButton = new QToolButton(group);
    m_imageButton->setObjectName(QStringLiteral("m_imageButton"));
    m_imageButton->setText(tr("..."));
    m_imageButton->setToolTip(tr("Select color"));
    m_imageButton->setFixedSize(22, 22);
    auto* swatchRow = new QHBoxLayout();
    swatchRow->setObjectName(QStringLiteral("horizontalLayout"));
    swatchRow->setSpacing(2);
    swatchRow->addWidget(m_imageSwatch);
    swatchRow->addWidget(m_imageButton);
    grid->addWidget(background, 0, 0);
    grid->addLayout(swatchRow, 0, 1);

    auto* shadow = displayPaneLabel("shadow_label", tr("Shadow Warning"), group,
                                    tr("Show pixels below this value when Clipping Warning is enabled."));
    shadow->setMaximumHeight(22);
    m_shadowWarn = displayPaneSpin("m_shadowWarn", 0, 255, 0, group);
    auto* highlight = displayPaneLabel("hi_label", tr("Highlight Warning"), group,
                                       tr("Show pixels above this value when Clipping Warning is enabled."));
    highlight->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    highlight->setIndent(10);
    m_highlightWarn = displayPaneSpin("m_highlightWarn", 0, 255, 255, group);
    grid->addWidget(shadow, 1, 0);
    grid->addWidget(m_shadowWarn, 1, 1);
    grid->addWidget(highlight, 1, 2);
    grid->addWidget(m_highlightWarn, 1, 3);

    const QString maxTip = tr("Preview Panel will display up to this number of selected Versions.  Toggle "
                              "Multi-Image View  mode to apply the changes.");
    m_maxImages = displayPaneSpin("m_maxImages", 2, 6, 6, group);
    m_maxImages->setToolTip(maxTip);
    grid->addWidget(displayPaneLabel("maxImages_label", tr("Maximum number of images in Multi-Image View"), group,
                                     maxTip),
                    2, 0);
    grid->addWidget(m_maxImages, 2, 1);

    m_exifToolIptcDataSetcomboBox = new QComboBox(group);
    m_exifToolIptcDataSetcomboBox->setObjectName(QStringLiteral("m_exifToolIptcDataSetcomboBox"));
    grid->addWidget(displayPaneLabel("label_3", tr("EXIF Viewer uses Metadata Set"), group), 3, 0);
    grid->addWidget(m_exifToolIptcDataSetcomboBox, 3, 1, 1, 3);

    const QString dateHelp = displayPaneDateHelp();
    m_dateFormatCombo = new QComboBox(group);
    m_dateFormatCombo->setObjectName(QStringLiteral("m_dateFormatCombo"));
    m_dateFormatCombo->setEditable(true);
    m_dateFormatCombo->setInsertPolicy(QComboBox::InsertAtBottom);
    m_dateFormatCombo->addItems({QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-dd h:mm:ss a"),
                                 QStringLiteral("MMM d, yyyy h:mm:ss a"), QStringLiteral("MMM d, yyyy HH:mm:ss")});
    m_dateFormatCombo->setToolTip(dateHelp);
    grid->addWidget(displayPaneLabel("label_2", tr("Display formats for dates"), group, dateHelp), 4, 0);
    grid->addWidget(m_dateFormatCombo, 4, 1, 1, 3);

    const auto box = [group, grid](QCheckBox*& member, const char* name, const QString& text, const QString& tip,
                                   bool checked, int row) {
        member = new QCheckBox(text, group);
        member->setObjectName(QLatin1String(name));
        member->setToolTip(tip);
        member->setChecked(checked);
        grid->addWidget(member, row, 0, 1, 4);
    };
    box(m_metadataViewerUpdatesOnMouseOver, "m_metadataViewerUpdatesOnMouseOver",
        tr("Metadata Viewer updates on mouse over"), QString(), false, 5);
    box(m_magRound, "m_magRound", tr("Use round shape for Magnifier (uncheck for rectangle shape)"),
        tr("Mark the checkbox  to use a round Magnifier; unmark to use a rectangular Magnifier."), true, 6);
    box(m_altRowColor, "m_altRowColor", tr("Highlight Alternating Rows *"),
        tr("Alternate row color in lists (such Folders and Presets)."), true, 7);
    box(m_smallUI, "m_smallUI", tr("Use smaller fonts and icons*"),
        tr("Use smaller fonts and icons for a better  view on smaller screens. Restart the application to apply the "
           "changes."),
        false, 8);
    box(m_maintainZoomWhenSwitchingImages, "m_maintainZoomWhenSwitchingImages",
        tr("Maintain zoom when switching images"), QString(), false, 9);
    box(m_doImageViewZoomAnimation, "m_doImageViewZoomAnimation", tr("Use animation for image zoom"), QString(),
        false, 10);
    box(m_doOnlyShowHighQualityPreviews, "m_doOnlyShowHighQualityPreviews", tr("Show only high quality previews"),
        QString(), false, 11);
    box(m_alwaysDisplayFilename, "m_alwaysDisplayFilename", tr("Show filename on thumbnails"), QString(), false, 12);
    grid->setRowStretch(13, 1);
    grid->addWidget(displayPaneLabel("label", tr("<b>*Restart the application to apply the changes</b>"), group), 14,
                    0, 1, 4);

    QWidget::setTabOrder(m_imageButton, m_shadowWarn);
    QWidget::setTabOrder(m_shadowWarn, m_highlightWarn);
    QWidget::setTabOrder(m_highlightWarn, m_magRound);
    QWidget::setTabOrder(m_magRound, m_altRowColor);
    QWidget::setTabOrder(m_altRowColor, m_smallUI);
}

DisplayPreferencesWidget::DisplayPreferencesWidget(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    setupUi(this);
    if (name)
        setObjectName(QString::fromLatin1(name));
    connect(m_imageButton, &QToolButton::clicked, this, &DisplayPreferencesWidget::doImageColor);
}

DisplayPreferencesWidget::~DisplayPreferencesWidget() = default;

void DisplayPreferencesWidget::setSwatchColor(const QColor& color)
{
    QPalette palette = m_imageSwatch->palette();
    palette.setBrush(m_imageSwatch->backgroundRole(), QBrush(color, Qt::SolidPattern));
    m_imageSwatch->setPalette(palette);
}

QColor DisplayPreferencesWidget::swatchColor() const
{
    QColor color = m_imageSwatch->palette().brush(m_imageSwatch->backgroundRole()).color();
    color.setAlpha(255);
    return color;
}

void DisplayPreferencesWidget::loadSettings()
{
    if (!globals)
        return;
    setSwatchColor(QColor(QRgb(globals->imageBackground | 0xFF000000u)));
    m_maxImages->setValue(globals->maxMultiviewImages);
    m_shadowWarn->setValue(globals->shadowWarn);
    m_highlightWarn->setValue(globals->hilightWarn);
    m_metadataViewerUpdatesOnMouseOver->setChecked(globals->metadataViewerUpdatesOnMouseOver);
    m_magRound->setChecked(globals->magRound);
    m_altRowColor->setChecked(globals->altRowColor);
    m_smallUI->setChecked(globals->smallUI);
    m_maintainZoomWhenSwitchingImages->setChecked(globals->maintainZoomWhenSwitchingImages);
    m_doImageViewZoomAnimation->setChecked(globals->doImageViewZoomAnimation);
    m_doOnlyShowHighQualityPreviews->setChecked(globals->doOnlyShowHighQualityPreviews);
    m_alwaysDisplayFilename->setChecked(globals->alwaysDisplayFilename);

    const MetadataSets sets = displayPaneManager();
    if (sets.names) {
        m_exifToolIptcDataSetcomboBox->addItems(sets.names());
        const int stored = m_exifToolIptcDataSetcomboBox->findText(globals->exifToolIptcDataSet.toQString(),
                                                                   Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (stored >= 0)
            m_exifToolIptcDataSetcomboBox->setCurrentIndex(stored);
    }

    const QString format = globals->dateFormat.toQString();
    int row = m_dateFormatCombo->findText(format, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (row < 0) {
        m_dateFormatCombo->addItem(format);
        row = m_dateFormatCombo->count() - 1;
    }
    m_dateFormatCombo->setCurrentIndex(row);
}

void DisplayPreferencesWidget::doImageColor()
{
    const QColor chosen = ModalRunner::current().chooseColor(swatchColor());
    if (chosen.isValid())
        setSwatchColor(chosen);
}

void DisplayPreferencesWidget::saveSettings()
{
    if (!globals)
        return;
    globals->setMaxMultiviewImages(m_maxImages->value());
    globals->setDateFormat(BString(m_dateFormatCombo->currentText()));
    globals->setShadowWarn(m_shadowWarn->value());
    globals->setHilightWarn(m_highlightWarn->value());
    globals->setMagRound(m_magRound->isChecked());
    globals->setAltRowColor(m_altRowColor->isChecked());
    globals->setSmallUI(m_smallUI->isChecked());
    globals->setMaintainZoomWhenSwitchingImages(m_maintainZoomWhenSwitchingImages->isChecked());
    globals->setDoImageViewZoomAnimation(m_doImageViewZoomAnimation->isChecked());
    globals->setDoOnlyShowHighQualityPreviews(m_doOnlyShowHighQualityPreviews->isChecked());
    globals->setAlwaysDisplayFilename(m_alwaysDisplayFilename->isChecked());

    const MetadataSets sets = displayPaneManager();
    if (m_metadataViewerUpdatesOnMouseOver->isChecked() != globals->metadataViewerUpdatesOnMouseOver) {
        globals->setMetadataViewerUpdatesOnMouseOver(m_metadataViewerUpdatesOnMouseOver->isChecked());
        if (sets.preferencesChanged)
            sets.preferencesChanged();
    }

    const unsigned int background = swatchColor().rgba();
    if (background != globals->imageBackground) {
        globals->setImageBackground(background);
        if (globals->mainWindow) {
            for (MultiImageView* view : globals->mainWindow->findChildren<MultiImageView*>())
                view->guiSettingsChanged();
        }
    }

    if (globals->mainWindow) {
        if (CHudWidget* magnifier = globals->mainWindow->magnifierPanel()) {
            const unsigned flags = magnifier->flags();
            magnifier->setFlags(globals->magRound ? (flags | kRoundMaskFlag) : (flags & ~kRoundMaskFlag));
        }
    }

    if (sets.names) {
        globals->setExifToolIptcDataSet(BString(m_exifToolIptcDataSetcomboBox->currentText()));
        if (sets.preferencesChanged)
            sets.preferencesChanged();
    }
}
