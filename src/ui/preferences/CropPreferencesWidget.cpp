#include "ui/preferences/CropPreferencesWidget.h"

#include "core/state/Globals.h"
#include "core/state/UserPrompt.h"
#include "ui/base/ModalRunner.h"
#include "ui/dialogs/CropEditDialog.h"
#include "ui/frame/TarvelToolBar.h"
#include "ui/frame/UberWindow.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

void Ui_CropPreferencesWidget::setupUi(QWidget* form)
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("CropPreferencesWidget", text); };
    form->setObjectName(QStringLiteral("CropPreferencesWidget"));
    form->resize(475, 386);
    form->setWindowTitle(tr("Crop Settings"));
    auto* pane = new QGridLayout(form);
    pane->setObjectName(QStringLiteral("gridLayout_2"));
    pane->setSpacing(6);
    pane->setContentsMargins(11, 11, 11, 11);

    groupBox2 = new QGroupBox(tr("Crop Tool"), form);
    groupBox2->setObjectName(QStringLiteral("groupBox2"));
    auto* toolColumn = new QVBoxLayout(groupBox2);
    toolColumn->setSpacing(6);
    toolColumn->setContentsMargins(11, 11, 11, 11);
    auto* toolGrid = new QGridLayout();
    toolGrid->setAlignment(Qt::AlignTop);
    toolColumn->addLayout(toolGrid);

    const QStringList whenShown{tr("Always"), tr("Never"), tr("Dragging")};
    const auto addRow = [&](int rowIndex, QLabel*& caption, const char* labelName, const char* text, QWidget* field) {
        caption = new QLabel(tr(text), groupBox2);
        caption->setObjectName(QLatin1String(labelName));
        toolGrid->addWidget(caption, rowIndex, 0);
        toolGrid->addWidget(field, rowIndex, 1, 1, 2);
    };
    const auto makeCombo = [&](const char* objectName) {
        auto* combo = new QComboBox(groupBox2);
        combo->setObjectName(QLatin1String(objectName));
        combo->addItems(whenShown);
        return combo;
    };
    m_opacitySpin = new QSpinBox(groupBox2);
    m_opacitySpin->setObjectName(QStringLiteral("m_opacitySpin"));
    m_opacitySpin->setAlignment(Qt::AlignRight);
    m_opacitySpin->setSuffix(QStringLiteral("%"));
    m_opacitySpin->setToolTip(tr("Opacity of cropped-out area"));
    m_opacitySpin->setRange(0, 100);
    m_opacitySpin->setSingleStep(10);
    m_opacitySpin->setValue(50);
    addRow(0, m_shadeLabel, "m_shadeLabel", "Opacity of cropped-out area", m_opacitySpin);
    m_divSpin = new QSpinBox(groupBox2);
    m_divSpin->setObjectName(QStringLiteral("m_divSpin"));
    m_divSpin->setAlignment(Qt::AlignRight);
    m_divSpin->setRange(1, 10);
    addRow(1, m_divLabel, "m_divLabel", "Grid sections", m_divSpin);
    m_frameCombo = makeCombo("m_frameCombo");
    addRow(2, m_frameLabel, "m_frameLabel", "Show frame", m_frameCombo);
    m_gridCombo = makeCombo("m_gridCombo");
    addRow(3, m_gridLabel, "m_gridLabel", "Show grid", m_gridCombo);
    m_sizeCombo = makeCombo("m_sizeCombo");
    addRow(4, label, "label", "Show Crop dimensions", m_sizeCombo);
    pane->addWidget(groupBox2, 0, 0);

    groupBox3 = new QGroupBox(tr("Crop Sizes"), form);
    groupBox3->setObjectName(QStringLiteral("groupBox3"));
    auto* sizeColumn = new QVBoxLayout(groupBox3);
    sizeColumn->setSpacing(6);
    sizeColumn->setContentsMargins(11, 11, 11, 11);
    auto* sizeGrid = new QGridLayout();
    sizeGrid->setAlignment(Qt::AlignTop);
    sizeColumn->addLayout(sizeGrid);
    m_sizeList = new QTreeWidget(groupBox3);
    m_sizeList->setObjectName(QStringLiteral("m_sizeList"));
    m_sizeList->setColumnCount(1);
    m_sizeList->setHeaderLabels({QString()});
    m_sizeList->setFrameShape(QFrame::StyledPanel);
    m_sizeList->setFrameShadow(QFrame::Sunken);
    m_sizeList->setAllColumnsShowFocus(true);
    m_sizeList->setRootIsDecorated(false);
    sizeGrid->addWidget(m_sizeList, 0, 0);
    auto* buttons = new QHBoxLayout();
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->setSpacing(6);
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_newButton = new QPushButton(tr("Add New..."), groupBox3);
    m_newButton->setObjectName(QStringLiteral("m_newButton"));
    m_editButton = new QPushButton(tr("Edit Current..."), groupBox3);
    m_editButton->setObjectName(QStringLiteral("m_editButton"));
    m_editButton->setEnabled(false);
    m_deleteButton = new QPushButton(tr("Remove Current"), groupBox3);
    m_deleteButton->setObjectName(QStringLiteral("m_deleteButton"));
    m_deleteButton->setEnabled(false);
    buttons->addWidget(m_newButton);
    buttons->addWidget(m_editButton);
    buttons->addWidget(m_deleteButton);
    sizeGrid->addLayout(buttons, 1, 0);
    pane->addWidget(groupBox3, 1, 0);

    QWidget::setTabOrder(m_divSpin, m_frameCombo);
    QWidget::setTabOrder(m_frameCombo, m_gridCombo);
}

CropListViewItem::CropListViewItem(QTreeWidget* list, QTreeWidgetItem* after, const CropSettings& value)
    : QTreeWidgetItem(list, after)
    , preset(value)
{
}

CropListViewItem::~CropListViewItem() = default;

CropPreferencesWidget::CropPreferencesWidget(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    setupUi(this);
    if (name)
        setObjectName(QString::fromLatin1(name));
    connect(m_sizeList, &QTreeWidget::itemSelectionChanged, this, &CropPreferencesWidget::enableButtons);
    connect(m_sizeList, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int) { listDoubleClicked(item); });
    connect(m_newButton, &QPushButton::clicked, this, &CropPreferencesWidget::addNew);
    connect(m_editButton, &QPushButton::clicked, this, &CropPreferencesWidget::editCurrent);
    connect(m_deleteButton, &QPushButton::clicked, this, &CropPreferencesWidget::removeCurrent);
    // The presets keep the file's order: the crop tool lists them so.
    m_sizeList->setSortingEnabled(false);
    m_sizeList->header()->hide();
    m_presetsChanged = false;
}

CropPreferencesWidget::~CropPreferencesWidget()
{
    m_sizeList->clear();
}

QString CropPreferencesWidget::presetsPath()
{
    if (!globals)
        return QString();
    return CropPresetFile::path(globals->userHome.toQString(), globals->language);
}

CropListViewItem* CropPreferencesWidget::row(int index) const
{
    return static_cast<CropListViewItem*>(m_sizeList->topLevelItem(index));
}

CropListViewItem* CropPreferencesWidget::selectedRow() const
{
    const QList<QTreeWidgetItem*> chosen = m_sizeList->selectedItems();
    return chosen.isEmpty() ? nullptr : static_cast<CropListViewItem*>(chosen.first());
}

void CropPreferencesWidget::loadSettings()
{
    if (globals) {
        m_opacitySpin->setValue(static_cast<int>(globals->cropOpacity));
        m_divSpin->setValue(globals->cropGridSize);
        m_frameCombo->setCurrentIndex(globals->cropFrameOn);
        m_gridCombo->setCurrentIndex(globals->cropGridOn);
        m_sizeCombo->setCurrentIndex(globals->cropShowSize);
    }
    m_sizeList->clear();
    QTreeWidgetItem* last = nullptr;
    for (const CropSettings& preset : CropPresetFile::read(presetsPath())) {
        auto* item = new CropListViewItem(m_sizeList, last, preset);
        setListText(item);
        last = item;
    }
    if (m_sizeList->topLevelItemCount() > 0)
        m_sizeList->topLevelItem(0)->setSelected(true);
    enableButtons();
}

void CropPreferencesWidget::saveSettings()
{
    if (globals) {
        globals->setCropOpacity(static_cast<float>(m_opacitySpin->value()));
        globals->setCropGridSize(m_divSpin->value());
        globals->setCropFrameOn(m_frameCombo->currentIndex());
        globals->setCropGridOn(m_gridCombo->currentIndex());
        globals->setCropShowSize(m_sizeCombo->currentIndex());
    }
    if (!m_presetsChanged)
        return;
    QList<CropSettings> presets;
    for (int i = 0; i < m_sizeList->topLevelItemCount(); ++i)
        presets.append(row(i)->preset);
    const QString path = presetsPath();
    if (!CropPresetFile::write(path, presets)) {
        // The edits stay in the list and marked, so a later Apply can try again.
        UserPrompt::show(UserPrompt::Critical, tr("Crop Sizes"),
                         tr("The crop sizes could not be saved to \"%1\".").arg(path));
        return;
    }
    m_presetsChanged = false;
    UberWindow* top = globals ? globals->getTopWindow() : nullptr;
    if (top && top->imageToolBar())
        top->imageToolBar()->cropReloadSizes();
}

void CropPreferencesWidget::enableButtons()
{
    const bool chosen = selectedRow() != nullptr;
    m_newButton->setEnabled(true);
    m_editButton->setEnabled(chosen);
    m_deleteButton->setEnabled(chosen);
}

void CropPreferencesWidget::listDoubleClicked(QTreeWidgetItem*)
{
    editCurrent();
}

void CropPreferencesWidget::setListText(CropListViewItem* item)
{
    item->setText(0, item->preset.name);
}

void CropPreferencesWidget::uniqueNameCheck(CropSettings* preset, const CropListViewItem* owner)
{
    QString candidate = preset->name;
    int n = 1;
    bool clash = true;
    while (clash) {
        clash = false;
        for (int i = 0; i < m_sizeList->topLevelItemCount(); ++i) {
            const CropListViewItem* item = row(i);
            if (item == owner || &item->preset == preset)
                continue;
            if (item->preset.name == candidate) {
                candidate = QStringLiteral("%1_%2").arg(preset->name).arg(n++);
                clash = true;
                break;
            }
        }
    }
    if (candidate != preset->name)
        preset->name = candidate;
}

void CropPreferencesWidget::addNew()
{
    CropEditDialog editor(this, "cropeditdlg", true);
    CropSettings fresh;
    fresh.name = QString();
    fresh.width = 4.0;
    fresh.height = 3.0;
    fresh.pixelsPerUnit = 300.0f;
    fresh.aspect = true;
    fresh.pixels = 0;
    editor.cropSettings(&fresh);
    if (ModalRunner::current().exec(editor) != QDialog::Accepted)
        return;
    m_presetsChanged = true;
    CropSettings added = *editor.cropSettings();
    uniqueNameCheck(&added, nullptr);
    const int count = m_sizeList->topLevelItemCount();
    auto* item = new CropListViewItem(m_sizeList, count ? m_sizeList->topLevelItem(count - 1) : nullptr, added);
    setListText(item);
    m_sizeList->scrollToItem(item);
}

void CropPreferencesWidget::editCurrent()
{
    CropListViewItem* item = selectedRow();
    if (!item) {
        enableButtons();
        return;
    }
    CropEditDialog editor(this, "cropeditdlg", true);
    editor.cropSettings(&item->preset);
    if (ModalRunner::current().exec(editor) == QDialog::Accepted) {
        m_presetsChanged = true;
        CropSettings edited = *editor.cropSettings();
        if (edited.name != item->preset.name)
            uniqueNameCheck(&edited, item);
        item->preset = edited;
        setListText(item);
    }
    enableButtons();
}

void CropPreferencesWidget::removeCurrent()
{
    int i = 0;
    while (i < m_sizeList->topLevelItemCount()) {
        QTreeWidgetItem* item = m_sizeList->topLevelItem(i);
        if (!item->isSelected()) {
            ++i;
            continue;
        }
        m_presetsChanged = true;
        item->setSelected(false);
        delete item;
    }
    enableButtons();
}
