#include "ui/metadata/CExifHud.h"

#include "core/scribe/CIptcDataSet.h"
#include "core/scribe/IptcDataSetSnapshot.h"
#include "core/state/Globals.h"
#include "ui/metadata/CExifWidget.h"
#include "ui/metadata/CIptcDataManager.h"
#include "ui/metadata/CIptcDataSetController.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QStringList>

namespace {

const QPoint kExifHudOffset(20, 20);

CIptcDataSetController* exifHudSets()
{
    CIptcDataManager* manager = globals ? globals->iptcDataManager : nullptr;
    return manager ? manager->setController() : nullptr;
}

} // namespace

CExifHud::CExifHud(QWidget* parent)
    : CHudWidget(QString(), QStringLiteral("tarvel.exifHud"), parent, HudNoCloseButton), m_panel(new CExifWidget(this))
{
    m_panel->setObjectName(QStringLiteral("exifHudPanel"));
    m_panel->setFloating(true);
    setWidget(m_panel);
    QCoreApplication::instance()->installEventFilter(this);
    if (CIptcDataSetController* sets = exifHudSets()) {
        connect(sets, &CIptcDataSetController::setDataChanged, this, &CExifHud::dataChanged);
        connect(sets, &CIptcDataSetController::setNameChanged, this, &CExifHud::nameChanged);
        connect(sets, &CIptcDataSetController::preferenceChanged, this, &CExifHud::updateWidget);
    }
    updateWidget();
}

CExifHud::~CExifHud()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

void CExifHud::updateWidget()
{
    CIptcDataSetController* sets = exifHudSets();
    if (!sets)
        return;
    const QString wanted = globals ? globals->exifToolIptcDataSet.toQString() : QStringLiteral("Small");
    const CIptcDataSet* set = sets->findSet(wanted);
    if (!set)
        set = sets->getSet(0);
    if (!set)
        return;
    m_setName = set->name();
    QStringList ids;
    for (const QString& path : set->iptcDataList())
        ids.append(IptcDataSetSnapshot::fieldId(path));
    m_panel->setExifProperties(ids);
    m_panel->buildUi();
    m_panel->updateUi(true);
}

void CExifHud::dataChanged(CIptcDataSet* set)
{
    if (set && set->name() == m_setName)
        updateWidget();
}

void CExifHud::nameChanged(CIptcDataSet* set, QString oldName)
{
    if (!set || oldName != m_setName)
        return;
    if (globals)
        globals->setExifToolIptcDataSet(BString(set->name()));
    updateWidget();
}

bool CExifHud::eventFilter(QObject* watched, QEvent* event)
{
    // Every event of the program comes here: only mouse moves go further.
    if (event->type() != QEvent::MouseMove)
        return false;
    if (!watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget == this || widget == m_panel)
        return true;
    if (isVisible()) {
        const auto* move = static_cast<QMouseEvent*>(event);
        this->move(widget->mapToGlobal(move->pos()) + kExifHudOffset);
    }
    return false;
}

void CExifHud::showEvent(QShowEvent* event)
{
    move(QCursor::pos() + kExifHudOffset);
    CHudWidget::showEvent(event);
}

CHudWidget* makeExifHud(QWidget* parent)
{
    return new CExifHud(parent);
}
