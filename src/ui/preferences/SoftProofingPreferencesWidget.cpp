#include "ui/preferences/SoftProofingPreferencesWidget.h"

#include "color/ICCManager.h"
#include "color/SoftProofingData.h"
#include "core/state/Globals.h"
#include "core/state/UserPrompt.h"
#include "ui/base/ModalRunner.h"
#include "ui/dialogs/CWarningDialog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QTreeWidget>
#include <QVBoxLayout>

void Ui_SoftProofingPreferencesWidget::setupUi(QWidget* form)
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("SoftProofingPreferencesWidget", text); };
    form->setObjectName(QStringLiteral("SoftProofingPreferencesWidget"));
    form->resize(315, 249);
    form->setWindowTitle(tr("Soft Proofing Settings"));
    auto* pane = new QGridLayout(form);
    pane->setObjectName(QStringLiteral("gridLayout"));

    m_profileGroup = new QGroupBox(tr("Soft Proofing Color Profiles"), form);
    m_profileGroup->setObjectName(QStringLiteral("m_profileGroup"));
    auto* column = new QVBoxLayout(m_profileGroup);
    auto* inner = new QGridLayout();
    inner->setObjectName(QStringLiteral("gridLayout1"));
    inner->setAlignment(Qt::AlignTop);
    column->addLayout(inner);

    m_formatList = new QTreeWidget(m_profileGroup);
    m_formatList->setObjectName(QStringLiteral("m_formatList"));
    m_formatList->setColumnCount(1);
    m_formatList->setHeaderLabels({tr("Profile Name")});
    m_formatList->setFrameShape(QFrame::StyledPanel);
    m_formatList->setFrameShadow(QFrame::Sunken);
    m_formatList->setAllColumnsShowFocus(true);
    m_formatList->setRootIsDecorated(false);
    inner->addWidget(m_formatList, 0, 0);

    auto* buttons = new QHBoxLayout();
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->setSpacing(9);
    buttons->setContentsMargins(0, 9, 0, 0);
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_addButton = new QPushButton(tr("Add Profile..."), m_profileGroup);
    m_addButton->setObjectName(QStringLiteral("m_addButton"));
    m_removeButton = new QPushButton(tr("Remove Current"), m_profileGroup);
    m_removeButton->setObjectName(QStringLiteral("m_removeButton"));
    buttons->addWidget(m_addButton);
    buttons->addWidget(m_removeButton);
    inner->addLayout(buttons, 1, 0);
    pane->addWidget(m_profileGroup, 0, 0);

    QWidget::setTabOrder(m_formatList, m_addButton);
    QWidget::setTabOrder(m_addButton, m_removeButton);
}

SoftProofingListViewItem::SoftProofingListViewItem(QTreeWidget* list, QTreeWidgetItem* after, SoftProofingData* entry)
    : QTreeWidgetItem()
    , m_entry(entry)
{
    if (after)
        list->insertTopLevelItem(list->indexOfTopLevelItem(after) + 1, this);
    else
        list->insertTopLevelItem(0, this);
}

SoftProofingListViewItem::~SoftProofingListViewItem() = default;

SoftProofingPreferencesWidget::SoftProofingPreferencesWidget(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    m_changed = false;
    setupUi(this);
    if (name)
        setObjectName(QString::fromLatin1(name));
    connect(m_formatList, &QTreeWidget::itemSelectionChanged, this, &SoftProofingPreferencesWidget::enableButtons);
    connect(m_addButton, &QPushButton::clicked, this, &SoftProofingPreferencesWidget::addSoftProofProfile);
    connect(m_removeButton, &QPushButton::clicked, this, &SoftProofingPreferencesWidget::removeSoftProofProfile);
    // Rows keep the order they were put in.
    m_formatList->setSortingEnabled(false);
}

SoftProofingPreferencesWidget::~SoftProofingPreferencesWidget()
{
    m_formatList->clear();
}

void SoftProofingPreferencesWidget::setListText(SoftProofingListViewItem* item)
{
    item->setText(0, item->entry()->profileFullPath());
}

void SoftProofingPreferencesWidget::loadSettings()
{
    m_formatList->clear();
    SoftProofingDataController* controller = globals ? globals->softProofingDataController : nullptr;
    if (controller) {
        QTreeWidgetItem* last = nullptr;
        for (int i = 0; i < controller->count(); ++i) {
            const SoftProofingData* stored = controller->getData(i);
            if (!stored)
                continue;
            auto* entry = new SoftProofingData(QString());
            entry->copy(stored);
            auto* item = new SoftProofingListViewItem(m_formatList, last, entry);
            setListText(item);
            last = item;
        }
    }
    if (m_formatList->topLevelItemCount() > 0)
        m_formatList->topLevelItem(0)->setSelected(true);
    enableButtons();
}

void SoftProofingPreferencesWidget::enableButtons()
{
    m_addButton->setEnabled(true);
    m_removeButton->setEnabled(!m_formatList->selectedItems().isEmpty());
}

void SoftProofingPreferencesWidget::addSoftProofProfile()
{
    const QString start = (globals ? globals->systemHome.toQString() : QString()) + QStringLiteral("/Profiles/");
    const QString chosen = ModalRunner::current().chooseFile(
        this, tr("Select a color profile to add to the soft proofing list"), start,
        tr("Color Profiles (*.icc *.icm)"));
    if (!chosen.isEmpty()) {
        if (ICCManager::instance()->validOutputProfile(chosen)) {
            m_changed = true;
            auto* item = new SoftProofingListViewItem(m_formatList, nullptr, new SoftProofingData(chosen));
            setListText(item);
        } else {
            CWarningDialog::inform(nullptr, tr("Not a valid output profile."),
                                   tr("Zandrel 2 only supports RGB color profiles."));
        }
    }
    enableButtons();
}

void SoftProofingPreferencesWidget::removeSoftProofProfile()
{
    int i = 0;
    while (i < m_formatList->topLevelItemCount()) {
        QTreeWidgetItem* item = m_formatList->topLevelItem(i);
        if (!item->isSelected()) {
            ++i;
            continue;
        }
        m_changed = true;
        item->setSelected(false);
        delete item;
    }
    enableButtons();
}

void SoftProofingPreferencesWidget::saveSettings()
{
    if (!m_changed)
        return;
    m_changed = false;
    SoftProofingDataController* controller = globals ? globals->softProofingDataController : nullptr;
    if (!controller) {
        qDebug("SoftProofingPreferencesWidget::saveSettings: no soft-proofing list to hand the profiles to");
        return;
    }
    QList<SoftProofingData*> entries;
    for (int i = 0; i < m_formatList->topLevelItemCount(); ++i)
        entries.append(new SoftProofingData(static_cast<SoftProofingListViewItem*>(m_formatList->topLevelItem(i))->entry()));
    if (!controller->addData(&entries)) {
        // Still marked, so a later Apply writes the list again.
        m_changed = true;
        UserPrompt::show(UserPrompt::Critical, tr("Soft Proofing"),
                         tr("The soft proofing profiles could not be saved to \"%1\".")
                             .arg(SoftProofingDataController::listFile()));
    }
    if (!controller->containsProfile(globals->softProofingProfile.toQString())) {
        globals->setSoftProofingProfile(BString());
        globals->setUseSoftProofing(false);
    }
}
