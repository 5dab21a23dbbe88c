#include "ui/preferences/DefaultSettingsPreferencesWidget.h"

#include "core/state/Globals.h"
#include "core/state/UserPrompt.h"
#include "settings/LegacySidecar.h"
#include "settings/Settings.h"
#include "ui/base/ModalRunner.h"
#include "ui/presets/CSettingsTreeDialog.h"
#include "ui/frame/UberWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSpacerItem>
#include <QTemporaryFile>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

void Ui_DefaultSettingsPreferencesWidget::setupUi(QWidget* form)
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("DefaultSettingsPreferencesWidget", text); };
    form->setObjectName(QStringLiteral("DefaultSettingsPreferencesWidget"));
    form->resize(441, 482);
    form->setWindowTitle(tr("Default Settings"));
    auto* pane = new QGridLayout(form);
    pane->setObjectName(QStringLiteral("gridLayout"));
    m_profileGroup = new QGroupBox(tr("Default Settings Files"), form);
    m_profileGroup->setObjectName(QStringLiteral("m_profileGroup"));
    auto* column = new QVBoxLayout(m_profileGroup);
    auto* inner = new QGridLayout();
    inner->setObjectName(QStringLiteral("gridLayout1"));
    inner->setAlignment(Qt::AlignTop);
    column->addLayout(inner);
    m_formatList = new QTreeWidget(m_profileGroup);
    m_formatList->setObjectName(QStringLiteral("m_formatList"));
    m_formatList->setColumnCount(1);
    m_formatList->setHeaderLabels({tr("Default Settings Name")});
    m_formatList->setLineWidth(1);
    m_formatList->setAllColumnsShowFocus(true);
    m_formatList->setRootIsDecorated(false);
    m_formatList->header()->setStretchLastSection(true);
    inner->addWidget(m_formatList, 0, 0);
    auto* buttons = new QHBoxLayout();
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->setSpacing(9);
    buttons->setContentsMargins(0, 9, 0, 0);
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_viewButton = new QPushButton(tr("View Current..."), m_profileGroup);
    m_viewButton->setObjectName(QStringLiteral("m_viewButton"));
    m_removeButton = new QPushButton(tr("Remove Current"), m_profileGroup);
    m_removeButton->setObjectName(QStringLiteral("m_removeButton"));
    buttons->addWidget(m_viewButton);
    buttons->addWidget(m_removeButton);
    inner->addLayout(buttons, 1, 0);
    pane->addWidget(m_profileGroup, 0, 0);
    QWidget::setTabOrder(m_formatList, m_viewButton);
    QWidget::setTabOrder(m_viewButton, m_removeButton);
}

DefaultSettingsListViewItem::DefaultSettingsListViewItem(QTreeWidget* list, QTreeWidgetItem* after, const QFileInfo& info)
    : QTreeWidgetItem(list, after)
    , file(info)
{
}

DefaultSettingsListViewItem::~DefaultSettingsListViewItem() = default;

DefaultSettingsPreferencesWidget::DefaultSettingsPreferencesWidget(QWidget* parent, const char* name,
                                                                   Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    m_removals.clear();
    m_resets.clear();
    m_changed = false;
    setupUi(this);
    if (name)
        setObjectName(QString::fromLatin1(name));
    connect(m_formatList, &QTreeWidget::itemSelectionChanged, this, &DefaultSettingsPreferencesWidget::enableButtons);
    connect(m_formatList, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int) { listDoubleClicked(item); });
    connect(m_viewButton, &QPushButton::clicked, this, &DefaultSettingsPreferencesWidget::viewDefaultSettings);
    connect(m_removeButton, &QPushButton::clicked, this, &DefaultSettingsPreferencesWidget::removeDefaultSettings);
    // Rows keep the folder listing's order.
    m_formatList->setSortingEnabled(false);
}

DefaultSettingsPreferencesWidget::~DefaultSettingsPreferencesWidget()
{
    m_formatList->clear();
}

QString DefaultSettingsPreferencesWidget::shippedCopy(const QString& fileName)
{
    return (globals ? globals->systemHome.toQString() : QString()) + QStringLiteral("/defaults/defaults/") + fileName;
}

bool DefaultSettingsPreferencesWidget::isBuiltIn(const QFileInfo& file)
{
    const QString base = file.completeBaseName();
    return base == QLatin1String("DefaultRaw") || base == QLatin1String("DefaultRendered");
}

DefaultSettingsListViewItem* DefaultSettingsPreferencesWidget::selectedRow() const
{
    const QList<QTreeWidgetItem*> chosen = m_formatList->selectedItems();
    return chosen.isEmpty() ? nullptr : static_cast<DefaultSettingsListViewItem*>(chosen.first());
}

void DefaultSettingsPreferencesWidget::setListText(DefaultSettingsListViewItem* item)
{
    item->setText(0, item->file.fileName());
}

void DefaultSettingsPreferencesWidget::loadSettings()
{
    m_formatList->clear();
    const QString folder = (globals ? globals->userHome.toQString() : QString()) + QStringLiteral("/defaults/");
    const QFileInfoList entries = QDir(folder).entryInfoList({QStringLiteral("*.xmp")}, QDir::Files | QDir::NoDotAndDotDot,
                                                             QDir::Name | QDir::IgnoreCase);
    QTreeWidgetItem* last = nullptr;
    for (const QFileInfo& entry : entries) {
        if (entry.isHidden() || !entry.isFile())
            continue;
        Settings settings(false);
        if (!tarvel::loadSettings(entry.absoluteFilePath(), &settings))
            continue;
        auto* item = new DefaultSettingsListViewItem(m_formatList, last, entry);
        setListText(item);
        last = item;
    }
    if (m_formatList->topLevelItemCount() > 0)
        m_formatList->topLevelItem(0)->setSelected(true);
    enableButtons();
}

void DefaultSettingsPreferencesWidget::enableButtons()
{
    DefaultSettingsListViewItem* item = selectedRow();
    if (!item) {
        m_viewButton->setEnabled(false);
        m_removeButton->setEnabled(false);
        return;
    }
    m_removeButton->setText(isBuiltIn(item->file) ? tr("Reset Current") : tr("Remove Current"));
    m_viewButton->setEnabled(true);
    m_removeButton->setEnabled(true);
}

void DefaultSettingsPreferencesWidget::listDoubleClicked(QTreeWidgetItem*)
{
    viewDefaultSettings();
}

void DefaultSettingsPreferencesWidget::viewDefaultSettings()
{
    DefaultSettingsListViewItem* item = selectedRow();
    if (item) {
        Settings settings(false);
        if (tarvel::loadSettings(item->file.absoluteFilePath(), &settings)) {
            CSettingsTreeDialog dialog(globals ? globals->getTopWindow() : nullptr, false);
            dialog.filename(item->file.fileName());
            dialog.viewOnlyMode(&settings);
            dialog.setWindowTitle(tr("View Default Settings"));
            ModalRunner::current().exec(dialog);
        }
    }
    enableButtons();
}

void DefaultSettingsPreferencesWidget::removeDefaultSettings()
{
    int i = 0;
    while (i < m_formatList->topLevelItemCount()) {
        auto* item = static_cast<DefaultSettingsListViewItem*>(m_formatList->topLevelItem(i));
        if (!item->isSelected()) {
            ++i;
            continue;
        }
        if (!isBuiltIn(item->file)) {
            m_removals.append(item->file.absoluteFilePath());
            m_changed = true;
            item->setSelected(false);
            delete item;
            continue;
        }
        ++i;
        bool pending = false;
        for (const QFileInfo& reset : m_resets)
            pending = pending || reset.completeBaseName() == item->file.completeBaseName();
        if (pending)
            continue;
        m_changed = true;
        const QString shipped = shippedCopy(item->file.fileName());
        if (QFile::exists(shipped)) {
            m_resets.append(QFileInfo(item->file.absoluteFilePath()));
            // "View Current..." now shows what Apply will restore.
            item->file = QFileInfo(shipped);
        }
    }
    enableButtons();
}

void DefaultSettingsPreferencesWidget::saveSettings()
{
    if (!m_changed)
        return;
    m_changed = false;
    QStringList failed;
    for (const QString& path : m_removals)
        if (QFile::exists(path) && !QFile::remove(path))
            failed << path;
    m_removals.clear();
    for (const QFileInfo& reset : m_resets) {
        const QString shipped = shippedCopy(reset.fileName());
        if (!QFile::exists(shipped))
            continue;
        // Copied beside the user file first and renamed over it, so a copy
        // that fails leaves the user's file as it was.
        const QString target = reset.absoluteFilePath();
        QTemporaryFile staged(reset.absolutePath() + QStringLiteral("/.") + reset.fileName() + QStringLiteral(".XXXXXX"));
        QFile source(shipped);
        bool done = staged.open() && source.open(QIODevice::ReadOnly);
        if (done) {
            const QByteArray bytes = source.readAll();
            done = staged.write(bytes) == bytes.size() && staged.flush();
        }
        if (done) {
            staged.close();
            done = (!QFile::exists(target) || QFile::remove(target)) && staged.rename(target);
            if (done)
                staged.setAutoRemove(false);
        }
        if (!done)
            failed << target;
    }
    m_resets.clear();
    if (!failed.isEmpty())
        UserPrompt::show(UserPrompt::Critical, tr("Default Settings"),
                         tr("These default settings files could not be changed:\n%1").arg(failed.join(QLatin1Char('\n'))));
}
