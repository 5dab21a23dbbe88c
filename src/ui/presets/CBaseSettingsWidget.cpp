#include "ui/presets/CBaseSettingsWidget.h"

#include "commands/clipboard/CSettingsItem.h"
#include "commands/clipboard/CSettingsTreeController.h"
#include "commands/clipboard/CSettingsTreeModel.h"
#include "core/state/Globals.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QMouseEvent>
#include <QSettings>
#include <QSpacerItem>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

CBaseSettingsWidget::CBaseSettingsWidget(QWidget* parent, CSettingsTreeController* controller)
    : QWidget(parent)
    , m_controller(controller)
    , m_ownsController(controller == nullptr)
{
    if (m_controller)
        m_controller->addView(this);
    else
        m_controller = new CSettingsTreeController(this);
}

CBaseSettingsWidget::~CBaseSettingsWidget()
{
    if (m_ownsController)
        delete m_controller;
    else
        m_controller->removeView(this);
}

Settings* CBaseSettingsWidget::copyEnabledSettings()
{
    return m_controller->copyEnabledSettings();
}

void CBaseSettingsWidget::layerChanged(int index)
{
    m_controller->setCurrentLayer(index);
}

void CBaseSettingsWidget::enableAll()
{
    m_controller->enableAll();
}

void CBaseSettingsWidget::enableNone()
{
    m_controller->enableNone();
}

void CBaseSettingsWidget::resetEnabled()
{
    m_controller->resetEnabled();
}

void layOutInThreeColumns(QGridLayout* grid, const QList<QCheckBox*>& boxes)
{
    const int count = boxes.size();
    const int rows = (count + 2) / 3;
    for (int i = 0; i < count; ++i)
        grid->addWidget(boxes.at(i), i % rows, i / rows);
}

namespace {

// Deletes the boxes and their group, then makes one box per text.
QButtonGroup* settingsViewBoxes(QWidget* owner, QGridLayout* grid, QList<QCheckBox*>& boxes, QButtonGroup* old,
                                int count, bool tristate, bool exclusive)
{
    qDeleteAll(boxes);
    boxes.clear();
    delete old;
    auto* buttons = new QButtonGroup(owner);
    buttons->setExclusive(exclusive);
    for (int i = 0; i < count; ++i) {
        auto* box = new QCheckBox(owner);
        box->setTristate(tristate);
        buttons->addButton(box, i);
        boxes.append(box);
    }
    layOutInThreeColumns(grid, boxes);
    return buttons;
}

} // namespace

CSettingsGridWidget::CSettingsGridWidget(QWidget* parent, CSettingsTreeController* controller)
    : CBaseSettingsWidget(parent, controller)
{
    m_form.setupUi(this);
    m_grid = m_form.gridLayout;
    layersChanged();
    dataChanged(nullptr, nullptr);
}

void CSettingsGridWidget::dataChanged(CSettingsItem*, CSettingsItem*)
{
    CSettingsItem* root = m_controller->getRootItem();
    if (!root)
        return;
    const QList<CSettingsItem*>& groups = root->children;
    if (m_boxes.size() != groups.size()) {
        m_buttons = settingsViewBoxes(this, m_grid, m_boxes, m_buttons, groups.size(), true, false);
        connect(m_buttons, &QButtonGroup::idClicked, this, &CSettingsGridWidget::checkBoxClicked);
        for (QCheckBox* box : qAsConst(m_boxes))
            box->setEnabled(!m_readOnly);
    }
    for (int i = 0; i < groups.size(); ++i) {
        m_boxes.at(i)->setText(groups.at(i)->info.displayName);
        m_boxes.at(i)->setCheckState(groups.at(i)->isEnabled());
    }
}

void CSettingsGridWidget::checkBoxClicked(int index)
{
    CSettingsItem* root = m_controller->getRootItem();
    if (!root || index < 0 || index >= root->children.size() || index >= m_boxes.size())
        return;
    m_controller->setItemEnabled(root->children.at(index), m_boxes.at(index)->checkState());
}

void CSettingsGridWidget::isReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    for (QCheckBox* box : qAsConst(m_boxes))
        box->setEnabled(!readOnly);
}

bool CTristateItemDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                        const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return QItemDelegate::editorEvent(event, model, option, index);
    const Qt::ItemFlags flags = model->flags(index);
    const QVariant value = index.data(Qt::CheckStateRole);
    if (!(flags & (Qt::ItemIsUserCheckable | Qt::ItemIsUserTristate)) || !value.isValid())
        return false;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect indicator = QStyle::alignedRect(
        option.direction, Qt::AlignLeft | Qt::AlignVCenter,
        doCheck(option, option.rect, Qt::Checked).size(),
        QRect(option.rect.x() + margin, option.rect.y(), option.rect.width() - 2 * margin, option.rect.height()));
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (!indicator.contains(mouse->pos()))
        return false;
    Qt::CheckState next = Qt::Unchecked;
    switch (Qt::CheckState(value.toInt())) {
    case Qt::Unchecked:
        next = Qt::PartiallyChecked;
        break;
    case Qt::PartiallyChecked:
        next = Qt::Checked;
        break;
    default:
        next = Qt::Unchecked;
        break;
    }
    return model->setData(index, int(next), Qt::CheckStateRole);
}

CSettingsTreeWidget::CSettingsTreeWidget(QWidget* parent, CSettingsTreeController* controller)
    : CBaseSettingsWidget(parent, controller)
{
    m_form.setupUi(this);
    m_tree = m_form.treeView;
    m_model = new CSettingsTreeModel(m_controller, this);
    m_controller->setModel(m_model);
    m_delegate = new CTristateItemDelegate(this);
    m_tree->setModel(m_model);
    const bool alternate =
        globals && globals->settings.value(QStringLiteral("/Preferences/Display/altRowColor"), false).toBool();
    m_tree->setAlternatingRowColors(alternate);
    m_tree->setAnimated(true);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tree->setItemDelegate(m_delegate);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tree->header()->setStretchLastSection(true);
    QFont font(QStringLiteral("Lucida Grande"));
    font.setPointSize(11);
    m_tree->header()->setFont(font);
    layersChanged();
}

CSettingsTreeWidget::~CSettingsTreeWidget()
{
    m_controller->setModel(nullptr);
}

void CSettingsTreeWidget::dataChanged(CSettingsItem* first, CSettingsItem* last)
{
    m_model->dataChanged(first, last);
}

void CSettingsTreeWidget::showEvent(QShowEvent* event)
{
    CBaseSettingsWidget::showEvent(event);
    m_tree->setColumnWidth(1, 90);
}

void CSettingsTreeWidget::expandEnabledGroups()
{
    CSettingsItem* root = m_controller->getRootItem();
    if (!root)
        return;
    for (CSettingsItem* group : qAsConst(root->children)) {
        if (group->hasChildren && group->isEnabled() != Qt::Unchecked) {
            m_tree->expand(m_model->createModelIndex(group));
            dataChanged(group, group);
        }
    }
}

CSettingsLayersWidget::CSettingsLayersWidget(QWidget* parent, CSettingsTreeController* controller)
    : CBaseSettingsWidget(parent, controller)
{
    m_form.setupUi(this);
    m_groupBox = m_form.m_layerGroupBox;
    m_grid = m_form.gridLayout;
    dataChanged(nullptr, nullptr);
}

void CSettingsLayersWidget::dataChanged(CSettingsItem*, CSettingsItem*)
{
    setVisible(m_shown);
    if (!m_shown)
        return;
    const QStringList names = m_controller->layerNames();
    if (m_boxes.size() != names.size()) {
        m_buttons = settingsViewBoxes(m_groupBox, m_grid, m_boxes, m_buttons, names.size(), false, m_exclusive);
        connect(m_buttons, &QButtonGroup::idClicked, this, &CSettingsLayersWidget::checkBoxClicked);
        for (QCheckBox* box : qAsConst(m_boxes))
            box->setEnabled(!m_readOnly);
    }
    const QMap<int, Qt::CheckState>& states = m_controller->layerPosToCheckStateMap();
    for (auto it = states.cbegin(); it != states.cend(); ++it) {
        if (it.key() < 0 || it.key() >= m_boxes.size())
            continue;
        QCheckBox* box = m_boxes.at(it.key());
        box->setText(names.at(it.key()));
        if (m_exclusive)
            box->setChecked(it.value() == Qt::Checked);
        else
            box->setCheckState(it.value());
    }
}

void CSettingsLayersWidget::checkBoxClicked(int index)
{
    QMap<int, Qt::CheckState>& states = m_controller->layerPosToCheckStateMap();
    if (!states.contains(index) || index >= m_boxes.size())
        return;
    if (m_exclusive) {
        for (auto it = states.begin(); it != states.end(); ++it)
            it.value() = Qt::Unchecked;
    }
    states[index] = m_boxes.at(index)->checkState();
}

void CSettingsLayersWidget::isReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    for (QCheckBox* box : qAsConst(m_boxes))
        box->setEnabled(!readOnly);
}
