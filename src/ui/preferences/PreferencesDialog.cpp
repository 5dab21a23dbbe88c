#include "ui/preferences/PreferencesDialog.h"

#include "core/state/Globals.h"
#include "ui/preferences/CLSettingsWidget.h"
#include "ui/preferences/CachePreferencesWidget.h"
#include "ui/preferences/ColorPreferencesWidget.h"
#include "ui/preferences/CopySetPreferencesWidget.h"
#include "ui/preferences/CropPreferencesWidget.h"
#include "ui/preferences/DefaultSettingsPreferencesWidget.h"
#include "ui/preferences/DevelPrefs.h"
#include "ui/preferences/DisplayPreferencesWidget.h"
#include "ui/preferences/ExternalEditorWidget.h"
#include "ui/preferences/GeneralPreferencesWidget.h"
#include "ui/preferences/PerformancePreferencesWidget.h"
#include "ui/preferences/RenamePreferencesWidget.h"
#include "ui/preferences/SequencesPreferencesWidget.h"
#include "ui/preferences/SoftProofingPreferencesWidget.h"
#include "ui/workspace/ShortcutWidget.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGridLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>

namespace {

const char kLastRowKey[] = "/Preferences/lastSelectedPrefRow";

} // namespace

void Ui_PreferencesDialog::setupUi(QDialog* dialog)
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("PreferencesDialog", text); };
    dialog->setObjectName(QStringLiteral("PreferencesDialog"));
    dialog->resize(750, 560);
    dialog->setModal(true);
    dialog->setWindowTitle(tr("Preferences"));
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* grid = new QGridLayout(dialog);
    grid->setObjectName(QStringLiteral("gridLayout"));
    m_listBox = new QListWidget(dialog);
    m_listBox->setObjectName(QStringLiteral("m_listBox"));
    m_listBox->setMinimumWidth(150);
    m_listBox->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_listBox->setDropIndicatorShown(false);
    m_widgetStack = new QStackedWidget(dialog);
    m_widgetStack->setObjectName(QStringLiteral("m_widgetStack"));
    m_widgetStack->setMinimumSize(500, 500);
    m_widgetStack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    page = new QWidget();
    page->setObjectName(QStringLiteral("page"));
    m_widgetStack->addWidget(page);
    m_okButton = new QPushButton(tr("OK"), dialog);
    m_okButton->setObjectName(QStringLiteral("m_okButton"));
    m_okButton->setDefault(true);
    m_cancelButton = new QPushButton(tr("Cancel"), dialog);
    m_cancelButton->setObjectName(QStringLiteral("m_cancelButton"));
    m_applyButton = new QPushButton(tr("Apply"), dialog);
    m_applyButton->setObjectName(QStringLiteral("m_applyButton"));
    grid->addWidget(m_listBox, 0, 0, 2, 1);
    grid->addWidget(m_widgetStack, 0, 1, 1, 5);
    grid->addItem(new QSpacerItem(70, 21, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 1, 1, 2);
    grid->addWidget(m_okButton, 1, 3);
    grid->addWidget(m_cancelButton, 1, 4);
    grid->addWidget(m_applyButton, 1, 5);
}

PreferencesDialog::PreferencesDialog(QWidget* parent, const char* name, bool, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setupUi(this);
    if (name)
        setObjectName(QString::fromLatin1(name));

    connect(m_okButton, &QPushButton::clicked, this, &PreferencesDialog::accept);
    connect(m_cancelButton, &QPushButton::clicked, this, &PreferencesDialog::reject);
    connect(m_applyButton, &QPushButton::clicked, this, &PreferencesDialog::apply);
    connect(m_listBox, &QListWidget::currentRowChanged, m_widgetStack, &QStackedWidget::setCurrentIndex);

    init();
}

PreferencesDialog::~PreferencesDialog() = default;

void PreferencesDialog::insertPane(ePrefPane pane, QWidget* widget, const QString& title, int& row)
{
    m_rows.insert(pane, row);
    m_widgetStack->insertWidget(row, widget);
    m_listBox->insertItem(row, title);
    ++row;
}

void PreferencesDialog::init()
{
    m_rows.clear();
    if (page) {
        m_widgetStack->removeWidget(page);
        delete page;
        page = nullptr;
    }
    int row = 0;
    // Each pane loads right after its own insertion, before the next is made.
    m_general = new GeneralPreferencesWidget(this);
    insertPane(ePaneGeneral, m_general, QCoreApplication::translate("PreferencesDialog", "General"), row);
    m_general->loadSettings();
    m_display = new DisplayPreferencesWidget(this);
    insertPane(ePaneDisplay, m_display, QCoreApplication::translate("PreferencesDialog", "Display"), row);
    m_display->loadSettings();
    m_color = new ColorPreferencesWidget(this);
    insertPane(ePaneColor, m_color, QCoreApplication::translate("PreferencesDialog", "Color Management"), row);
    m_color->loadSettings();
    m_cache = new CachePreferencesWidget(this);
    insertPane(ePaneCache, m_cache, QCoreApplication::translate("PreferencesDialog", "Import & Cache"), row);
    m_cache->loadSettings();
    // Both load themselves: their models take their copies when made.
    m_rename = new RenamePreferencesWidget(this);
    insertPane(ePaneRename, m_rename, QCoreApplication::translate("PreferencesDialog", "Renaming"), row);
    m_sequences = new SequencesPreferencesWidget(this);
    insertPane(ePaneSequences, m_sequences, QCoreApplication::translate("PreferencesDialog", "Sequences"), row);

    m_keyboard = new ShortcutWidget(this);
    insertPane(ePaneKeyboard, m_keyboard, QCoreApplication::translate("PreferencesDialog", "Keyboard"), row);
    m_softProofing = new SoftProofingPreferencesWidget(this);
    insertPane(ePaneSoftProofing, m_softProofing, QCoreApplication::translate("PreferencesDialog", "Soft Proofing"), row);
    m_softProofing->loadSettings();

    m_copySets = new CopySetPreferencesWidget(this);
    insertPane(ePaneCopySets, m_copySets, QCoreApplication::translate("PreferencesDialog", "Copy Sets"), row);
    m_copySets->enableButtons();
    m_defaultSettings = new DefaultSettingsPreferencesWidget(this);
    insertPane(ePaneDefaultSettings, m_defaultSettings,
               QCoreApplication::translate("PreferencesDialog", "Default Settings"), row);
    m_defaultSettings->loadSettings();
    m_crop = new CropPreferencesWidget(this);
    insertPane(ePaneCrop, m_crop, QCoreApplication::translate("PreferencesDialog", "Cropping"), row);
    m_crop->loadSettings();
    m_externalEditor = new ExternalEditorWidget(this);
    insertPane(ePaneExternalEditor, m_externalEditor,
               QCoreApplication::translate("PreferencesDialog", "External Editor"), row);
    m_externalEditor->loadSettings();
    m_performance = new PerformancePreferencesWidget(this);
    insertPane(ePanePerformance, m_performance, QCoreApplication::translate("PreferencesDialog", "Performance"), row);
    m_performance->loadSettings();
    m_openCl = new CLSettingsWidget(this);
    insertPane(ePaneOpenCL, m_openCl, QCoreApplication::translate("PreferencesDialog", "Hardware Acceleration"), row);
    m_openCl->loadSettings();

    // The developers' page only where the developer value is stored.
    if (globals && globals->settings.value(QStringLiteral("NoQuindleWishes"), 0).toInt() == 829) {
        m_development = new DevelPrefs(this);
        insertPane(ePaneDevelopment, m_development, QCoreApplication::translate("PreferencesDialog", "Development"), row);
        m_development->loadSettings();
    }

    int stored = globals ? globals->settings.value(QLatin1String(kLastRowKey), 0).toInt() : 0;
    if (stored < 0 || stored >= m_listBox->count())
        stored = 0;
    m_listBox->setCurrentRow(stored);
}

void PreferencesDialog::setCurrentPane(ePrefPane pane)
{
    const int row = m_rows.value(pane, -1);
    if (row >= 0 && row < m_listBox->count())
        m_listBox->setCurrentRow(row);
}

void PreferencesDialog::apply()
{
    // The order matters: later panes may rely on what earlier ones stored,
    // and Performance, which sets the worker counts, saves last of all.
    // Each step is logged, so a support log shows how far a save got.
    const auto save = [](auto* pane, const char* title) {
        if (!pane)
            return;
        qDebug("PreferencesDialog::apply: %s", title);
        pane->saveSettings();
    };
    save(m_general, "General");
    save(m_display, "Display");
    save(m_color, "Color Management");
    save(m_cache, "Import & Cache");
    save(m_keyboard, "Keyboard");
    save(m_softProofing, "Soft Proofing");
    save(m_copySets, "Copy Sets");
    save(m_rename, "Renaming");
    save(m_sequences, "Sequences");
    save(m_defaultSettings, "Default Settings");
    save(m_crop, "Cropping");
    save(m_externalEditor, "External Editor");
    save(m_openCl, "Hardware Acceleration");
    save(m_development, "Development");
    save(m_performance, "Performance");
    if (!m_accepting)
        restartIfAsked();
}

void PreferencesDialog::restartIfAsked()
{
    if (m_general && m_general->restartRequested() && globals) {
        qDebug("PreferencesDialog::apply: restarting for the new language");
        globals->restartTarvel();
    }
}

void PreferencesDialog::storeCurrentRow()
{
    if (globals)
        globals->settings.setValue(QLatin1String(kLastRowKey), m_listBox->currentRow());
}

void PreferencesDialog::accept()
{
    m_accepting = true;
    apply();
    m_accepting = false;
    storeCurrentRow();
    QDialog::accept();
    restartIfAsked();
}

void PreferencesDialog::reject()
{
    if (m_keyboard)
        m_keyboard->cancelChanges();
    storeCurrentRow();
    QDialog::reject();
}
