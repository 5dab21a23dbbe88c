#include "ui/preferences/CopySetPreferencesWidget.h"

#include "commands/selection/Commander.h"
#include "core/state/Globals.h"
#include "settings/Settings.h"
#include "ui/base/ModalRunner.h"
#include "ui/frame/CopySetStartup.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/presets/CSettingsTreeDialog.h"
#include "ui/presets/CopySetData.h"
#include "ui/presets/CopySetDataModel.h"
#include "ui/workspace/ShortcutWidget.h"
#include "ui/frame/UberWindow.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSpacerItem>
#include <QTreeView>

#include <memory>

void Ui_CopySetPreferencesWidget::setupUi(QWidget* form)
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("CopySetPreferencesWidget", text); };
    form->setObjectName(QStringLiteral("CopySetPreferencesWidget"));
    form->resize(453, 443);
    form->setWindowTitle(tr("Copy Set Settings"));
    auto* pane = new QGridLayout(form);
    pane->setObjectName(QStringLiteral("gridLayout_2"));
    groupBox = new QGroupBox(tr("Copy Sets"), form);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    pane->addWidget(groupBox, 0, 0);
    auto* grid = new QGridLayout(groupBox);
    grid->setObjectName(QStringLiteral("gridLayout"));
    copySetSettingsView = new QTreeView(groupBox);
    copySetSettingsView->setObjectName(QStringLiteral("copySetSettingsView"));
    copySetSettingsView->setFocusPolicy(Qt::WheelFocus);
    copySetSettingsView->setEditTriggers(QAbstractItemView::AllEditTriggers);
    copySetSettingsView->setDropIndicatorShown(false);
    copySetSettingsView->setAlternatingRowColors(true);
    copySetSettingsView->setRootIsDecorated(false);
    copySetSettingsView->setUniformRowHeights(true);
    copySetSettingsView->setItemsExpandable(false);
    copySetSettingsView->setExpandsOnDoubleClick(false);
    copySetSettingsView->setSortingEnabled(true);
    grid->addWidget(copySetSettingsView, 0, 0);
    auto* buttons = new QHBoxLayout();
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    addButton = new QPushButton(tr("Add New..."), groupBox);
    addButton->setObjectName(QStringLiteral("addButton"));
    editButton = new QPushButton(tr("Edit Current..."), groupBox);
    editButton->setObjectName(QStringLiteral("editButton"));
    removeButton = new QPushButton(tr("Remove Current"), groupBox);
    removeButton->setObjectName(QStringLiteral("removeButton"));
    buttons->addWidget(addButton);
    buttons->addWidget(editButton);
    buttons->addWidget(removeButton);
    grid->addLayout(buttons, 1, 0);
}

CopySetPreferencesWidget::CopySetPreferencesWidget(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    setupUi(this);
    if (name)
        setObjectName(QString::fromLatin1(name));
    CopySetDataController* controller = globals ? globals->copySetDataController : nullptr;
    if (controller) {
        for (int i = 0; i < controller->count(); ++i) {
            auto* copySet = new CopySetData;
            controller->getData(i)->copy(copySet);
            m_copySets.append(copySet);
        }
        // Shortcuts typed in the list are checked against the copies.
        controller->editList = &m_copySets;
        controller->editMode = true;
    }
    TarvelMainWindow* window = globals ? globals->mainWindow : nullptr;
    m_model = new CopySetDataModel(controller, window ? copySetModelHooks(window) : CopySetDataModel::Hooks());
    m_model->addList(&m_copySets);
    m_proxy = new QSortFilterProxyModel();
    m_proxy->setSourceModel(m_model);
    copySetSettingsView->setModel(m_proxy);
    copySetSettingsView->setSortingEnabled(true);
    copySetSettingsView->sortByColumn(0, Qt::AscendingOrder);
    copySetSettingsView->header()->setSectionsClickable(true);
    copySetSettingsView->header()->setSectionsMovable(false);
    m_delegate = new ShortcutSettingsDelegate(parent);
    copySetSettingsView->setItemDelegate(m_delegate);
    for (CopySetData* copySet : m_copySets)
        m_model->dataChanged(copySet, copySet);
    connect(copySetSettingsView, &QTreeView::doubleClicked, this, &CopySetPreferencesWidget::doubleClickedItem);
    connect(copySetSettingsView, &QTreeView::clicked, this, &CopySetPreferencesWidget::enableButtons);
    connect(addButton, &QPushButton::clicked, this, &CopySetPreferencesWidget::on_addButton_clicked);
    connect(editButton, &QPushButton::clicked, this, &CopySetPreferencesWidget::on_editButton_clicked);
    connect(removeButton, &QPushButton::clicked, this, &CopySetPreferencesWidget::on_removeButton_clicked);
    copySetSettingsView->resizeColumnToContents(0);
}

CopySetPreferencesWidget::~CopySetPreferencesWidget()
{
    if (globals && globals->copySetDataController) {
        globals->copySetDataController->editMode = false;
        globals->copySetDataController->editList = nullptr;
    }
    copySetSettingsView->setModel(nullptr);
    delete m_delegate;
    delete m_proxy;
    delete m_model;
    qDeleteAll(m_copySets);
}

QAbstractItemModel* CopySetPreferencesWidget::viewModel() const
{
    return m_proxy;
}

void CopySetPreferencesWidget::loadSettings()
{
    enableButtons();
}

void CopySetPreferencesWidget::enableButtons()
{
    const bool chosen = copySetSettingsView->selectionModel() && copySetSettingsView->selectionModel()->hasSelection()
                        && !m_copySets.isEmpty();
    addButton->setEnabled(true);
    editButton->setEnabled(chosen);
    removeButton->setEnabled(chosen);
}

void CopySetPreferencesWidget::doubleClickedItem(const QModelIndex&)
{
    on_editButton_clicked();
}

CopySetData* CopySetPreferencesWidget::selectedCopySet() const
{
    if (!copySetSettingsView->selectionModel())
        return nullptr;
    const QModelIndexList rows = copySetSettingsView->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return nullptr;
    const QModelIndex source = m_proxy->mapToSource(rows.first());
    const int row = source.row();
    // The model lists the working copies in their order.
    return row >= 0 && row < m_copySets.size() ? m_copySets.at(row) : nullptr;
}

void CopySetPreferencesWidget::uniqueNameCheck(CopySetData* set)
{
    QString candidate = set->name;
    int n = 1;
    bool clash = true;
    while (clash) {
        clash = false;
        for (const CopySetData* other : m_copySets) {
            if (other != set && other->name == candidate) {
                candidate = QStringLiteral("%1_%2").arg(set->name).arg(n++);
                clash = true;
                break;
            }
        }
    }
    if (candidate != set->name) {
        set->name = candidate;
        set->displayName = candidate;
    }
}

void CopySetPreferencesWidget::on_addButton_clicked()
{
    Commander::instance();
    std::unique_ptr<Settings> start(Commander::instance()->copySettingsFromClipboard());
    if (!start)
        start = std::make_unique<Settings>(true);
    auto copySet = std::make_unique<CopySetData>();
    CSettingsTreeDialog dialog(globals ? globals->getTopWindow() : nullptr, true);
    dialog.filename(tr("Copy Set"));
    dialog.copySetMode(start.get(), CopyLayerChoice::CopyLayers(0));
    if (ModalRunner::current().exec(dialog) == QDialog::Accepted) {
        copySet->setSettings(dialog.copyEnabledSettings());
        copySet->name = dialog.filename();
        copySet->displayName = copySet->name;
        CopySetData* added = copySet.release();
        m_copySets.append(added);
        uniqueNameCheck(added);
        m_model->beginInsert(nullptr, m_copySets.size() - 1, m_copySets.size() - 1);
        m_model->endInsert();
        m_model->dataChanged(added, added);
        added->modified = true;
    }
    enableButtons();
}

void CopySetPreferencesWidget::on_editButton_clicked()
{
    CopySetData* copySet = selectedCopySet();
    if (!copySet)
        return;
    // The dialog shows a copy, so that replacing the set's settings below
    // frees nothing the dialog still refers to.
    std::unique_ptr<Settings> shown(copySet->settings() ? new Settings(copySet->settings()) : new Settings(true));
    CSettingsTreeDialog dialog(globals ? globals->getTopWindow() : nullptr, true);
    dialog.filename(copySet->name);
    dialog.copySetMode(shown.get(), copySet->copyLayers());
    if (ModalRunner::current().exec(dialog) == QDialog::Accepted) {
        copySet->setSettings(dialog.copyEnabledSettings());
        copySet->modified = true;
        copySet->name = dialog.filename();
        copySet->displayName = copySet->name;
        uniqueNameCheck(copySet);
        copySet->copyLayers(dialog.copySetSelectedLayer());
        m_model->dataChanged(copySet, copySet);
    }
}

void CopySetPreferencesWidget::on_removeButton_clicked()
{
    CopySetData* copySet = selectedCopySet();
    if (copySet) {
        m_model->beginRemove(copySet);
        m_copySets.removeAll(copySet);
        m_model->endRemove();
        delete copySet;
    }
    enableButtons();
}

void CopySetPreferencesWidget::saveSettings()
{
    CopySetDataController* controller = globals ? globals->copySetDataController : nullptr;
    if (!controller)
        return;
    controller->editMode = false;
    QList<CopySetData*> fresh;
    for (const CopySetData* copySet : m_copySets) {
        auto* copied = new CopySetData;
        copySet->copy(copied);
        fresh.append(copied);
    }
    controller->addList(&fresh);
    controller->editMode = true;
}
