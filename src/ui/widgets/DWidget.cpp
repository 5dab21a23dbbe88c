#include "ui/widgets/DWidget.h"

#include "core/state/Globals.h"
#include "ui/widgets/DWidgetHeader.h"
#include "ui/base/GlobalPreferences.h"
#include "ui/base/ZandrelStyle.h"

#include <QLabel>
#include <QSettings>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

} // namespace

DWidget::DWidget(QWidget* parent, const char* name, Qt::WindowFlags flags, QWidget* titleWidget)
    : QFrame(parent, flags), m_layout(new QVBoxLayout(this)), m_placeholder(nullptr), m_header(new DWidgetHeader(this))
    , m_widget(nullptr), m_frame(nullptr)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    if (titleWidget)
        m_header->addExtraTitleWidget(titleWidget);
    m_layout->insertWidget(0, m_header);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    connect(m_header, &DWidgetHeader::openStateChanged, this, &DWidget::setOpen);
    connect(m_header, &DWidgetHeader::pinnedStateChanged, this, &DWidget::setPinned);
    m_header->setTitleText(tr("testing"));

    m_frame = new QFrame(this);
    m_frame->setProperty("underline", true);
    // A styled panel, so the sheet's rules for the frame (its underline) draw.
    m_frame->setFrameShape(QFrame::StyledPanel);
    m_placeholder = new QLabel(m_frame);
    m_widget = m_placeholder;
    auto* frameLayout = new QBoxLayout(QBoxLayout::TopToBottom, m_frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->addWidget(m_placeholder);
    m_layout->insertWidget(1, m_frame);
    m_frame->setLineWidth(1);
    setOpenHelper(true);
}

DWidget::~DWidget()
{
    if (m_pinned)
        writePinnedSize();
}

QWidget* DWidget::widget()
{
    return m_widget;
}

void DWidget::setWidget(QWidget* widget)
{
    if (m_placeholder) {
        delete m_placeholder;
        m_placeholder = nullptr;
    }
    m_widget = widget;
    m_header->setTitleText(widget->objectName());
    setContentFonts();
    widget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_frame->layout()->addWidget(widget);
}

QWidget* DWidget::contentParent()
{
    setContentFonts();
    return m_frame;
}

void DWidget::setContentFonts()
{
    m_header->setFont(QFont(QStringLiteral("Lucida Grande"), 14));
    const QString heading = globals && globals->style ? globals->style->headingFont() : QString();
    // Without a heading font the rule would declare nothing: the sheet only
    // made the header's widgets a style sheet's to polish and consult.
    const QString sheet = heading.isEmpty() ? QString() : QStringLiteral("QLabel { %1 }").arg(heading);
    // Setting a sheet restyles the header's widgets even when it is the same.
    if (m_header->styleSheet() != sheet)
        m_header->setStyleSheet(sheet);
    setFont(QFont(QStringLiteral("Lucida Grande"), 11, QFont::Normal));
}

QWidget* DWidget::titleWidget() const
{
    return m_header->titleWidget();
}

void DWidget::setTitleWidget(QWidget* widget)
{
    if (widget)
        m_header->addExtraTitleWidget(widget);
}

void DWidget::hidePin(bool hide)
{
    m_header->hidePin(hide);
}

void DWidget::setVisibilityForDisclose(bool visible)
{
    m_header->setVisibilityForDisclose(visible);
    if (m_widget)
        m_widget->setVisible(visible);
}

void DWidget::setFixedHeightWhenOpen(bool fixed)
{
    m_fixedHeightWhenOpen = fixed;
    setOpenHelper(m_opened);
}

QString DWidget::settingsKey() const
{
    QString name = objectName();
    if (name.isEmpty() && m_widget)
        name = m_widget->objectName();
    return settingsKeyFor(location.toQString(), name);
}

QString DWidget::settingsKeyFor(const QString& location, const QString& name)
{
    return QStringLiteral("LastRun/") + location + QLatin1Char('/') + name;
}

void DWidget::saveOpenedState(bool opened)
{
    if (QSettings* prefs = globalPreferences())
        prefs->setValue(settingsKey() + QStringLiteral("/Opened"), opened);
}

bool DWidget::getSavedOpenedState() const
{
    QSettings* prefs = globalPreferences();
    return prefs ? prefs->value(settingsKey() + QStringLiteral("/Opened"), true).toBool() : true;
}

void DWidget::savePinnedState(bool pinned)
{
    if (QSettings* prefs = globalPreferences())
        prefs->setValue(settingsKey() + QStringLiteral("/Pinned"), pinned);
}

bool DWidget::getSavedPinnedState() const
{
    QSettings* prefs = globalPreferences();
    return prefs ? prefs->value(settingsKey() + QStringLiteral("/Pinned"), false).toBool() : false;
}

void DWidget::savePinnedOrder(int order)
{
    if (QSettings* prefs = globalPreferences())
        prefs->setValue(settingsKey() + QStringLiteral("/PinnedOrder"), order);
}

int DWidget::getSavedPinnedOrder(int fallback) const
{
    QSettings* prefs = globalPreferences();
    const int order = prefs ? prefs->value(settingsKey() + QStringLiteral("/PinnedOrder"), fallback).toInt() : fallback;
    return order < 0 ? -1 : order;
}

void DWidget::writePinnedSize()
{
    if (QSettings* prefs = globalPreferences())
        prefs->setValue(settingsKey() + QStringLiteral("/PinnedSize"), size());
}

void DWidget::restorePinnedSize()
{
    QSettings* prefs = globalPreferences();
    if (!prefs)
        return;
    const QSize stored = prefs->value(settingsKey() + QStringLiteral("/PinnedSize"), QSize(0, 0)).toSize();
    if (stored.width() > 0 && stored.height() > 0)
        resize(stored);
}

void DWidget::setOpenHelper(bool open)
{
    if (open) {
        m_frame->setLineWidth(1);
        m_frame->show();
        setSizePolicy(QSizePolicy::Preferred, m_fixedHeightWhenOpen ? QSizePolicy::Fixed : QSizePolicy::Expanding);
        setMaximumHeight(QWIDGETSIZE_MAX);
        setMinimumHeight(0);
    } else {
        m_frame->setLineWidth(m_pinned ? 0 : 1);
        m_frame->hide();
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // The header's laid-out height, also before the panel was first shown.
        setFixedHeight(m_header->sizeHint().height());
    }
    m_header->setOpen(open);
    m_opened = open;
    updateGeometry();
    emit sizeChanged(this);
}

void DWidget::setOpen(bool opened)
{
    saveOpenedState(opened);
    setOpenHelper(opened);
}

void DWidget::setPinned(bool pinned)
{
    if (!m_pinned && !pinned)
        return;
    savePinnedState(pinned);
    if (auto* tree = qobject_cast<QTreeView*>(m_widget))
        tree->setVerticalScrollBarPolicy(pinned ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    m_pinned = pinned;
    m_header->setPinned(pinned);
    if (!pinned)
        writePinnedSize();
    emit this->pinned(this, pinned);
    if (pinned)
        restorePinnedSize();
}

QSize DWidget::sizeHint() const
{
    if (m_widget && m_widget->maximumHeight() == 0)
        return QSize(1, 1);
    return QFrame::sizeHint();
}

void DWidget::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    setOpenHelper(m_opened);
}
