#include "ui/history/CSettingsHistoryWidget.h"

#include "core/state/Globals.h"
#include "ui/history/CHistoryItem.h"
#include "ui/history/CSettingsHistoryController.h"
#include "ui/history/CSettingsHistoryModel.h"
#include "ui/base/ZandrelStyle.h"

#include "ui_SettingsHistoryView.h"

#include <QItemSelectionModel>
#include <QListView>

CSettingsHistoryWidget::CSettingsHistoryWidget(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::SettingsHistoryView>())
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("CSettingsHistoryWidget"));
    // The controller's first build comes before the model exists; the list
    // is shown once both are there (below).
    m_controller = new CSettingsHistoryController(this);
    m_model = new CSettingsHistoryModel(m_controller);
    m_model->setParent(this);
    if (globals && globals->style)
        m_ui->listView->setPalette(globals->style->palette());
    m_ui->listView->setModel(m_model);
    m_ui->listView->setAlternatingRowColors(globals && globals->altRowColor);
    m_updating = false;
    connect(m_ui->listView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CSettingsHistoryWidget::listSelectionChanged);
    dataChanged(m_controller->getRootItem(), m_controller->getRootItem());
}

CSettingsHistoryWidget::~CSettingsHistoryWidget()
{
    m_ui->listView->setModel(nullptr);
    delete m_controller;
}

QListView* CSettingsHistoryWidget::listView() const
{
    return m_ui->listView;
}

void CSettingsHistoryWidget::dataChanged(CHistoryItem* first, CHistoryItem* last)
{
    if (!m_model || !m_controller)
        return;
    m_model->dataChanged(first, last);
    const QModelIndex current = m_model->createModelIndex(m_controller->currentItem());
    m_updating = true;
    if (QItemSelectionModel* selection = m_ui->listView->selectionModel()) {
        selection->select(current, QItemSelectionModel::ClearAndSelect);
        selection->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    }
    m_updating = false;
}

void CSettingsHistoryWidget::listSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    Q_UNUSED(deselected)
    if (m_updating)
        return;
    const QModelIndexList indexes = selected.indexes();
    if (!indexes.isEmpty())
        m_controller->revertToHistory(indexes.first().row());
}
