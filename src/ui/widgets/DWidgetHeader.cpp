#include "ui/widgets/DWidgetHeader.h"

#include "core/state/Globals.h"
#include "ui/base/UiResources.h"
#include "ui/base/ZandrelStyle.h"

#include "ui_DWidgetHeader.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QMouseEvent>

namespace {

// Every panel's header shows the same two icons. An SVG is parsed each time
// it is added to an icon, so they are made once and shared; never freed, so
// none is destroyed after the application.
QIcon headerToggleIcon(const char* off, const char* on)
{
    QIcon icon;
    icon.addFile(QString::fromLatin1(off), QSize(), QIcon::Normal, QIcon::Off);
    icon.addFile(QString::fromLatin1(on), QSize(), QIcon::Normal, QIcon::On);
    return icon;
}

const QIcon& headerDiscloseIcon()
{
    static const QIcon* icon = new QIcon(headerToggleIcon(":/images/triangle.svg", ":/images/triangle-expanded.svg"));
    return *icon;
}

const QIcon& headerPinIcon()
{
    static const QIcon* icon = new QIcon(headerToggleIcon(":/images/pin.svg", ":/images/pinned.svg"));
    return *icon;
}

} // namespace

DWidgetHeader::DWidgetHeader(QWidget* parent) : QFrame(parent), m_ui(new Ui_DWidgetHeader)
{
    ensureUiResources();
    m_ui->setupUi(this);
    m_ui->dwidget_disclose->setIcon(headerDiscloseIcon());
    m_ui->dwidget_pin->setIcon(headerPinIcon());
    m_ui->caption->setObjectName(QStringLiteral("dwidget_header_label"));
    connect(m_ui->dwidget_disclose, &QToolButton::clicked, this, &DWidgetHeader::openStateChanged);
    connect(m_ui->dwidget_pin, &QToolButton::clicked, this, &DWidgetHeader::pinnedStateChanged);
}

DWidgetHeader::~DWidgetHeader()
{
    delete m_ui;
}

void DWidgetHeader::setOpen(bool open)
{
    m_ui->dwidget_disclose->setChecked(open);
}

void DWidgetHeader::setPinned(bool pinned)
{
    m_ui->dwidget_pin->setChecked(pinned);
}

void DWidgetHeader::hidePin(bool hide)
{
    m_ui->dwidget_pin->setVisible(!hide);
}

void DWidgetHeader::addExtraTitleWidget(QWidget* widget)
{
    widget->setParent(this);
    if (globals && globals->style)
        widget->setPalette(globals->style->palette());
    m_ui->horizontalLayout->insertWidget(3, widget);
    m_titleWidget = widget;
    widget->show();
}

void DWidgetHeader::setTitleText(const QString& text)
{
    m_ui->caption->setText(text);
}

QString DWidgetHeader::titleText() const
{
    return m_ui->caption->text();
}

void DWidgetHeader::setFont(const QFont& font)
{
    m_ui->caption->setFont(font);
}

void DWidgetHeader::setVisibilityForDisclose(bool visible)
{
    m_ui->dwidget_disclose->setVisible(visible);
    m_ui->caption->setVisible(visible);
    if (m_titleWidget)
        m_titleWidget->setVisible(visible);
    m_discloseHidden = !visible;
}

void DWidgetHeader::mousePressEvent(QMouseEvent* event)
{
    if (!m_discloseHidden && m_ui->caption->geometry().contains(event->pos())) {
        m_ui->dwidget_disclose->toggle();
        emit openStateChanged(m_ui->dwidget_disclose->isChecked());
    }
    QFrame::mousePressEvent(event);
}
