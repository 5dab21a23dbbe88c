#include "ui/metadata/CMetadataWidget.h"

#include "core/scribe/CIptcDataSet.h"
#include "core/scribe/IptcDataSetSnapshot.h"
#include "core/state/Globals.h"
#include "ui/base/ZandrelStyle.h"
#include "ui/metadata/CExifWidget.h"
#include "ui/metadata/CIptcDataManager.h"
#include "ui/metadata/CIptcDataSetController.h"
#include "ui/widgets/DWidget.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QStringList>

namespace {

CIptcDataSetController* metadataPanelSets()
{
    CIptcDataManager* manager = globals ? globals->iptcDataManager : nullptr;
    return manager ? manager->setController() : nullptr;
}

} // namespace

void Ui_SimpleMetaDataSetsWidget::setupUi(QWidget* form)
{
    form->setObjectName(QStringLiteral("SimpleMetaDataSetsWidget"));
    form->resize(186, 67);
    gridLayout = new QGridLayout(form);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setHorizontalSpacing(0);
    gridLayout->setVerticalSpacing(4);
    scrollArea = new QScrollArea(form);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setWidgetResizable(true);
    scrollArea->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
    scrollArea->setMinimumHeight(36);
    scrollAreaWidgetContents = new QWidget;
    scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    scrollAreaWidgetContents->setMinimumHeight(36);
    scrollArea->setWidget(scrollAreaWidgetContents);
    gridLayout->addWidget(scrollArea, 0, 0, 1, 2);
    gridLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 0);
    btnManage = new QPushButton(form);
    btnManage->setObjectName(QStringLiteral("btnManage"));
    gridLayout->addWidget(btnManage, 1, 1);
    retranslateUi(form);
}

void Ui_SimpleMetaDataSetsWidget::retranslateUi(QWidget* form)
{
    form->setWindowTitle(QCoreApplication::translate("SimpleMetaDataSetsWidget", "Form"));
    btnManage->setText(QCoreApplication::translate("SimpleMetaDataSetsWidget", "Manage..."));
}

CMetadataWidget::CMetadataWidget(QWidget* parent)
    : QWidget(parent), m_selector(new QComboBox), m_form(std::make_unique<Ui_SimpleMetaDataSetsWidget>())
{
    m_form->setupUi(this);
    if (globals && globals->style)
        globals->style->applyTo(m_selector.data());
    m_selector->setObjectName(QStringLiteral("metadataSetSelector"));
    m_selector->setMinimumContentsLength(11);
    m_selector->setMinimumWidth(50);
    m_selector->setMaxVisibleItems(11);
    m_selector->hide();
    connect(m_form->btnManage, &QPushButton::clicked, this, &CMetadataWidget::showManager);
    connect(m_selector.data(), QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CMetadataWidget::comboSelectionChanged);

    QScrollArea* area = m_form->scrollArea;
    // The rows stand on the tool box's background.
    area->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    area->viewport()->setAutoFillBackground(false);
    m_panel = new CExifWidget;
    m_panel->setObjectName(QStringLiteral("metadataPanel"));
    m_panel->setUpdateOnMouseOver(globals ? globals->metadataViewerUpdatesOnMouseOver : false);
    area->setWidget(m_panel);
    m_form->scrollAreaWidgetContents = m_panel;
    m_panel->setAutoFillBackground(false);
}

CMetadataWidget::~CMetadataWidget()
{
    if (m_selector && !m_selector->parent())
        delete m_selector.data();
}

QString CMetadataWidget::registryKey() const
{
    if (!m_panelHost)
        return QString();
    QWidget* content = m_panelHost->widget();
    return QStringLiteral("LastRun/") + m_panelHost->objectName() + QLatin1Char('/') +
           (content ? content->objectName() : QString());
}

QSize CMetadataWidget::sizeHint() const
{
    return QSize(QWidget::sizeHint().width(), m_panel->sizeHint().height() + 81);
}

void CMetadataWidget::showEvent(QShowEvent* event)
{
    if (m_firstShow) {
        if (CIptcDataSetController* sets = metadataPanelSets()) {
            connect(sets, &CIptcDataSetController::setNameChanged, this, &CMetadataWidget::updateMenu);
            connect(sets, &CIptcDataSetController::setCountChanged, this, &CMetadataWidget::updateMenu);
            connect(sets, &CIptcDataSetController::setCountChanged, this, &CMetadataWidget::updateWidget);
            connect(sets, &CIptcDataSetController::setDataChanged, this, &CMetadataWidget::dataChanged);
            connect(sets, &CIptcDataSetController::preferenceChanged, this, &CMetadataWidget::preferenceChanged);
        }
        for (QWidget* above = parentWidget(); above; above = above->parentWidget()) {
            if (auto* host = qobject_cast<DWidget*>(above)) {
                m_panelHost = host;
                host->setTitleWidget(m_selector.data());
                m_selector->show();
                break;
            }
        }
        updateMenu();
        const QString key = registryKey();
        if (!key.isEmpty() && globals) {
            const QString chosen =
                globals->settings.value(key + QStringLiteral("/LastSelected"), QStringLiteral("Default")).toString();
            const int at = m_selector->findText(chosen, Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (at >= 0)
                m_selector->setCurrentIndex(at);
        }
        m_firstShow = false;
    }
    QWidget::showEvent(event);
}

void CMetadataWidget::showManager()
{
    if (CIptcDataManager* manager = globals ? globals->iptcDataManager : nullptr)
        manager->showView();
}

void CMetadataWidget::updateMenu()
{
    CIptcDataSetController* sets = metadataPanelSets();
    if (!sets)
        return;
    const int current = m_selector->currentIndex();
    const QSignalBlocker blocker(m_selector.data());
    m_selector->clear();
    for (int i = 0; i < sets->setCount(); ++i)
        m_selector->addItem(sets->getSet(i)->name());
    const int at = current < 0 ? 0 : current;
    if (at < m_selector->count())
        m_selector->setCurrentIndex(at);
    updateWidget();
}

void CMetadataWidget::comboSelectionChanged(int index)
{
    Q_UNUSED(index)
    updateWidget();
    const QString key = registryKey();
    if (!key.isEmpty() && globals)
        globals->settings.setValue(key + QStringLiteral("/LastSelected"), m_selector->currentText());
}

void CMetadataWidget::updateWidget()
{
    CIptcDataSetController* sets = metadataPanelSets();
    const CIptcDataSet* set = sets ? sets->getSet(m_selector->currentIndex()) : nullptr;
    if (!set)
        return;
    QStringList ids;
    for (const QString& path : set->iptcDataList())
        ids.append(IptcDataSetSnapshot::fieldId(path));
    m_panel->setExifProperties(ids);
    m_panel->refresh();
    const int height = sizeHint().height();
    setMaximumHeight(height);
    setMinimumHeight(81);
    resize(width(), height);
}

void CMetadataWidget::dataChanged(CIptcDataSet* set)
{
    if (set && set->name() == m_selector->currentText())
        updateWidget();
}

void CMetadataWidget::preferenceChanged()
{
    m_panel->setUpdateOnMouseOver(globals ? globals->metadataViewerUpdatesOnMouseOver : false);
}
