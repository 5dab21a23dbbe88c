#include "ui/metadata/CExifWidget.h"

#include "commands/bulk/BulkSettingsChangedCmd.h"
#include "commands/selection/Commander.h"
#include "settings/Settings.h"
#include "tasks/store/AssetManager.h"
#include "tasks/threads/AutoUser.h"
#include "ui/metadata/PropertyCells.h"
#include "ui/widgets/CHudWidget.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QGridLayout>
#include <QShowEvent>

CExifWidget::CExifWidget(QWidget* parent) : QWidget(parent), m_grid(new QGridLayout(this))
{
    Commander* hub = Commander::instance();
    connect(hub, &Commander::versionHover, this, qOverload<DbID, QPointF>(&CExifWidget::versionHover));
    connect(hub, &Commander::hotnessChanged, this, &CExifWidget::hotnessChanged);
    m_grid->setSpacing(2);
    m_grid->setContentsMargins(2, 0, 2, 0);
    // A panel the tool forms make after a version became hot shows that
    // version once it is shown.
    if (const AssetPtr<VersionAsset>& hot = hub->hotness())
        m_requestedId = hot->id();
}

CExifWidget::~CExifWidget()
{
    qDeleteAll(m_cells);
    m_cells.clear();
    m_version = AssetPtr<VersionAsset>();
}

void CExifWidget::setExifProperties(const QStringList& ids)
{
    m_ids = ids;
    buildUi();
}

void CExifWidget::clearShown()
{
    m_shownId = DbID();
    m_requestedId = DbID();
    m_version = AssetPtr<VersionAsset>();
    m_versionName.clear();
}

void CExifWidget::hotnessChanged(AssetPtr<VersionAsset> hotness)
{
    if (hotness) {
        versionUpdate(hotness->id(), m_hoverPos, false);
        return;
    }
    clearShown();
    updateUi(true);
}

void CExifWidget::versionHover(DbID id, QPointF pos, bool bForce)
{
    if (!m_hoverFollow)
        return;
    m_requestedId = id;
    m_hoverPos = pos;
    if ((isVisible() || bForce) && id != m_shownId)
        versionUpdate(id, pos, bForce);
}

void CExifWidget::versionUpdate(DbID id, QPointF pos, bool force)
{
    m_requestedId = id;
    m_hoverPos = pos;
    if (!isVisible() && !force)
        return;
    const bool changed = id != m_shownId;
    const AssetPtr<VersionAsset> version(AssetManager::instance()->getAsset(id, ""));
    if (version) {
        AutoUser user;
        version->waitBlock(user);
        m_versionName = version->versionName();
    } else {
        // Nothing to wait on: the cells show no version and are read-only.
        if (m_missingLogged != id)
            qDebug() << "CExifWidget::versionUpdate - Error no version for" << id;
        m_missingLogged = id;
        m_versionName.clear();
    }
    m_version = version;
    m_shownId = id;
    updateUi(changed);
}

void CExifWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_requestedId.catalog() && m_requestedId.row())
        versionUpdate(m_requestedId, m_hoverPos, true);
}

void CExifWidget::setUpdateOnMouseOver(bool on)
{
    if (m_hoverFollow && !on && !Commander::instance()->hotness())
        clearShown();
    m_hoverFollow = on;
    updateUi(true);
}

void CExifWidget::buildUi()
{
    qDeleteAll(m_cells);
    m_cells.clear();
    m_grid->setColumnMinimumWidth(1, 100);
    m_grid->setHorizontalSpacing(5);
    m_grid->setVerticalSpacing(2);
    int row = 0;
    for (const QString& id : m_ids) {
        IptcDataDisplay::ControlType type = IptcDataDisplay::Label;
        bool readOnly = true;
        if (!m_display.getControlType(id, type, readOnly)) {
            qDebug().noquote() << "failed to find controlType for \"" + id + "\"";
            continue;
        }
        if (m_floating) {
            readOnly = true;
            if (type == IptcDataDisplay::SingleLine || type == IptcDataDisplay::DateTime
                || type == IptcDataDisplay::Combo)
                type = IptcDataDisplay::Label;
        }
        IPropertyCell* cell = nullptr;
        switch (type) {
        case IptcDataDisplay::Label:
            cell = new CLabelPropertyCell(id, &m_display, this);
            break;
        case IptcDataDisplay::SingleLine:
            cell = new CSingleLinePropertyCell(id, &m_display, this);
            break;
        case IptcDataDisplay::MultiLine:
            cell = new CMultiLinePropertyCell(id, &m_display, this);
            break;
        case IptcDataDisplay::DateTime:
            cell = new CDateTimePropertyCell(id, &m_display, this);
            break;
        case IptcDataDisplay::Combo:
            cell = new CComboPropertyCell(id, &m_display, this);
            break;
        case IptcDataDisplay::Rating:
            cell = new CRatingPropertyCell(id, &m_display, this);
            break;
        case IptcDataDisplay::LabelControl:
            cell = new CLabelControlPropertyCell(id, &m_display, this);
            break;
        case IptcDataDisplay::TagControl:
            cell = new CTagControlPropertyCell(id, &m_display, this);
            break;
        case IptcDataDisplay::Keyword:
            cell = new CKeywordPropertyCell(id, &m_display, this);
            break;
        }
        if (!cell) {
            qDebug() << "unknown controlType" << int(type);
            continue;
        }
        cell->setReadOnly(readOnly);
        m_cells.append(cell);
        m_grid->addWidget(cell->propertyWidget(), row, 0);
        m_grid->addWidget(cell->valueWidget(), row, 1);
        ++row;
    }
    // The rows keep their heights at the top of a taller panel.
    for (int r = 0; r < m_grid->rowCount(); ++r)
        m_grid->setRowStretch(r, 0);
    m_grid->setRowStretch(row, 1);
}

void CExifWidget::updateUi(bool clearFocus)
{
    const AssetPtr<VersionAsset>& hot = Commander::instance()->hotness();
    const bool editable = m_version && hot && hot->id() == m_shownId;
    // One read of the version for every cell.
    const IptcDataValues values = m_display.readValues(m_ids, m_version, true);
    const bool cellFocus = clearFocus && cellsHoldFocus();
    for (IPropertyCell* cell : m_cells) {
        if (cellFocus)
            cell->clearFocus();
        cell->setReadOnly(!editable);
        cell->update(m_display, values);
    }
    // The floating instance's HUD is titled with the shown version's name.
    if (m_floating) {
        for (QWidget* above = parentWidget(); above; above = above->parentWidget()) {
            if (auto* hud = qobject_cast<CHudWidget*>(above)) {
                hud->setWindowTitle(m_versionName);
                break;
            }
        }
    }
}

// Whether clearing the cells' focus could change anything: a widget that has
// the focus, or that a window would give it back to, is in the panel and is
// its value widget's focus child (setFocus marks the widget and each of its
// parents; clearFocus unmarks them). Asking each widget is far cheaper than
// clearing its focus on every move.
bool CExifWidget::cellsHoldFocus() const
{
    const QWidget* focused = QApplication::focusWidget();
    if (focused && isAncestorOf(focused))
        return true;
    for (const IPropertyCell* cell : m_cells) {
        if (cell->valueWidget()->focusWidget())
            return true;
    }
    return false;
}

QSize CExifWidget::sizeHint() const
{
    const QSize natural = QWidget::sizeHint();
    if (m_floating)
        return natural;
    int height = 0;
    for (IPropertyCell* cell : m_cells) {
        const bool tall = qobject_cast<CMultiLinePropertyCell*>(cell) || qobject_cast<CKeywordPropertyCell*>(cell);
        height += tall ? 61 : 17;
    }
    return QSize(natural.width(), height);
}

void CExifWidget::dataChanged(DbID version, Settings* change)
{
    if (!version.catalog() || !version.row()) {
        qDebug() << "CExifWidget::dataChanged() has an invalid ID";
        return;
    }
    QList<DbID> versions{version};
    Commander::instance()->push(
        new BulkSettingsChangedCmd(versions, change, QCoreApplication::translate("QObject", "Metadata Updated"), QString()));
}
