#include "ui/presets/CSettingsTreeDialog.h"

#include "commands/clipboard/CSettingsTreeController.h"
#include "core/state/Globals.h"
#include "library/base/PresetsHome.h"
#include "ui/base/ModalRunner.h"
#include "ui/presets/CBaseSettingsWidget.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSettings>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The characters no file name of any platform the program runs on may hold.
const QString& settingsDialogBadCharacters()
{
    static const QString bad = QStringLiteral("<>:\"/\\|?*");
    return bad;
}

// The counter of proposed preset names, one for the whole run.
int s_untitledCounter = 0;

} // namespace

CFilenameValidator::CFilenameValidator(QObject* parent, const QFileInfo& folder, const QString& extension)
    : QValidator(parent)
    , m_folder(folder)
    , m_extension(extension)
{
}

QStringList CFilenameValidator::entries() const
{
    if (!m_folder.exists() || !m_folder.isDir())
        return {};
    return QDir(m_folder.filePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted);
}

QValidator::State CFilenameValidator::validate(QString& text, int&) const
{
    if (text.isEmpty())
        return Intermediate;
    const QString candidate = text + QLatin1Char('.') + m_extension;
    if (candidate.startsWith(QLatin1Char('.')))
        return Invalid;
    for (const QString& entry : entries()) {
        if (entry.compare(candidate, Qt::CaseInsensitive) == 0)
            return Intermediate;
    }
    for (const QChar c : settingsDialogBadCharacters()) {
        if (candidate.contains(c))
            return Invalid;
    }
    return Acceptable;
}

void CFilenameValidator::fixup(QString& text) const
{
    if (text.isEmpty())
        return;
    const QStringList names = entries();
    auto taken = [&names](const QString& name) {
        for (const QString& entry : names) {
            if (entry.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    };
    if (taken(text + QLatin1Char('.') + m_extension)) {
        int n = 2;
        while (taken(QStringLiteral("%1 %2.%3").arg(text).arg(n).arg(m_extension)))
            ++n;
        text += QStringLiteral(" %1").arg(n);
    }
    for (const QChar c : settingsDialogBadCharacters())
        text.replace(c, QLatin1Char('_'));
}

CSettingsTreeDialog::CSettingsTreeDialog(QWidget*, bool savePreset)
    : QDialog(nullptr)
    , m_savePreset(savePreset)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* top = new QVBoxLayout(this);
    m_controller = new CSettingsTreeController(nullptr);

    if (m_savePreset) {
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(tr("Name:"), this);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_name = new QLineEdit(tr("Untitled ") + QString::number(++s_untitledCounter), this);
        m_name->setObjectName(QStringLiteral("nameField"));
        auto* validator = new CFilenameValidator(m_name, QFileInfo(PresetsHome::folder()), QStringLiteral("xmp"));
        m_name->setValidator(validator);
        connect(m_name, &QLineEdit::textEdited, this, &CSettingsTreeDialog::enableButtons);
        QString text = m_name->text();
        validator->fixup(text);
        m_name->setText(text);
        row->addWidget(label);
        row->addWidget(m_name);
        top->addLayout(row);
        setWindowTitle(tr("Save Preset"));
    } else {
        setWindowTitle(tr("Select Settings"));
    }

    m_tabs = new QTabWidget(this);
    m_grid = new CSettingsGridWidget(nullptr, m_controller);
    m_tree = new CSettingsTreeWidget(nullptr, m_controller);
    for (QWidget* view : {static_cast<QWidget*>(m_grid), static_cast<QWidget*>(m_tree)})
        view->layout()->setContentsMargins(12, 12, 12, 12);
    m_tabs->addTab(m_grid, tr("Main Layer: Basic"));
    m_tabs->addTab(m_tree, tr("Main Layer: Advanced"));
    top->addSpacing(7);
    top->addWidget(m_tabs, 10);
    top->setContentsMargins(15, 15, 15, 9);
    top->setSpacing(5);

    m_layers = new CSettingsLayersWidget(this, m_controller);
    top->addWidget(m_layers);

    auto* buttons = new QHBoxLayout;
    m_all = new QPushButton(tr("All"), this);
    m_all->setToolTip(tr("Select all Settings"));
    m_none = new QPushButton(tr("None"), this);
    m_none->setToolTip(tr("Select no Settings"));
    m_reset = new QPushButton(tr("Reset"), this);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_ok = new QPushButton(tr("OK"), this);
    m_ok->setDefault(true);
    buttons->addWidget(m_all);
    buttons->addWidget(m_none);
    buttons->addWidget(m_reset);
    buttons->addStretch(10);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_ok);
    top->addLayout(buttons);

    // The three views share the controller: one click, one change.
    connect(m_all, &QPushButton::clicked, m_grid, &CBaseSettingsWidget::enableAll);
    connect(m_none, &QPushButton::clicked, m_grid, &CBaseSettingsWidget::enableNone);
    connect(m_reset, &QPushButton::clicked, m_grid, &CBaseSettingsWidget::resetEnabled);
    connect(m_all, &QPushButton::clicked, m_layers, [this] { m_layers->dataChanged(nullptr, nullptr); });
    connect(m_none, &QPushButton::clicked, m_layers, [this] { m_layers->dataChanged(nullptr, nullptr); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

    readSettings();
    if (m_savePreset)
        enableButtons();
}

CSettingsTreeDialog::~CSettingsTreeDialog()
{
    // The views go before the controller they show.
    delete m_tabs;
    delete m_layers;
    delete m_controller;
}

void CSettingsTreeDialog::enableButtons()
{
    if (!m_savePreset || !m_name->validator()) {
        if (m_savePreset)
            m_ok->setEnabled(!m_name->text().isEmpty());
        return;
    }
    QString text = m_name->text();
    int position = 0;
    m_ok->setEnabled(m_name->validator()->validate(text, position) == QValidator::Acceptable);
}

void CSettingsTreeDialog::setVersion(const AssetPtr<VersionAsset>& version, Settings* settings)
{
    m_controller->setVersion(version, settings);
}

void CSettingsTreeDialog::setImportSettings(Settings* reference)
{
    m_controller->setImportSettings(reference);
    if (m_layers->isVisibleTo(this))
        m_controller->setupLayerPosCheckStateMap();
    m_grid->dataChanged(nullptr, nullptr);
}

void CSettingsTreeDialog::setSpecificSettings(Settings* settings)
{
    m_controller->setImportSettings(nullptr);
    m_controller->settingsChanged(AssetPtr<SettingsAsset>(), AssetPtr<VersionAsset>(), settings, false);
    m_grid->dataChanged(nullptr, nullptr);
}

Settings* CSettingsTreeDialog::copyEnabledSettings()
{
    return m_controller->copyEnabledSettings();
}

void CSettingsTreeDialog::copyEnabledLayers(Settings* target)
{
    if (target)
        m_controller->copyEnabledLayers(target);
}

void CSettingsTreeDialog::doShowLayerSelection(bool shown)
{
    m_layers->showLayerSelection(shown);
    m_layers->dataChanged(nullptr, nullptr);
}

void CSettingsTreeDialog::copySetMode(Settings* settings, CopyLayerChoice::CopyLayers layers)
{
    removeFilenameValidator();
    m_controller->setSingleColumn(true);
    m_controller->setLayerChoice(true);
    setWindowTitle(tr("Copy Set"));
    setSpecificSettings(settings);
    m_layers->setExclusive(true);
    m_layers->showLayerSelection(true);
    m_controller->setupLayerPosCheckStateMap();
    m_layers->dataChanged(nullptr, nullptr);
    m_controller->copySetSelectedLayer(layers);
    m_layers->dataChanged(nullptr, nullptr);
    m_grid->layersChanged();
    m_tree->layersChanged();
    m_tree->expandEnabledGroups();
}

CopyLayerChoice::CopyLayers CSettingsTreeDialog::copySetSelectedLayer() const
{
    return m_controller->copySetSelectedLayer();
}

void CSettingsTreeDialog::viewOnlyMode(Settings* settings)
{
    for (QPushButton* button : {m_none, m_reset, m_cancel, m_all})
        button->hide();
    removeFilenameValidator();
    if (m_name)
        m_name->setReadOnly(true);
    m_controller->setReadOnly(true);
    m_controller->setBlankUncheckedValues(true);
    setWindowTitle(tr("View Preset"));
    setSpecificSettings(settings);
    m_grid->isReadOnly(true);
    m_grid->layersChanged();
    m_tree->layersChanged();
    m_tree->expandEnabledGroups();
    m_layers->showLayerSelection(false);
    m_layers->dataChanged(nullptr, nullptr);
}

QString CSettingsTreeDialog::filename() const
{
    return m_savePreset ? m_name->text() : QString();
}

void CSettingsTreeDialog::filename(const QString& name)
{
    if (!m_savePreset)
        return;
    m_name->setText(name);
    QString text = m_name->text();
    if (m_name->validator())
        m_name->validator()->fixup(text);
    m_name->setText(text);
    enableButtons();
}

void CSettingsTreeDialog::removeFilenameValidator()
{
    if (!m_savePreset)
        return;
    static const QRegularExpression plain(QStringLiteral("[^\\\\/:*?\"|]+"));
    m_name->setValidator(new QRegularExpressionValidator(plain, m_name));
    enableButtons();
}

void CSettingsTreeDialog::readSettings()
{
    if (!globals)
        return;
    QSettings& preferences = globals->settings;
    preferences.beginGroup(QStringLiteral("SettingsTreeDialog"));
    m_tabs->setCurrentIndex(preferences.value(QStringLiteral("tab"), 0).toInt());
    const QSize size = preferences.value(QStringLiteral("size"), QSize(0, 0)).toSize();
    preferences.endGroup();
    if (size.width() > 0 && size.height() > 0)
        resize(size);
}

void CSettingsTreeDialog::writeSettings()
{
    if (!globals)
        return;
    QSettings& preferences = globals->settings;
    preferences.beginGroup(QStringLiteral("SettingsTreeDialog"));
    preferences.setValue(QStringLiteral("size"), size());
    preferences.setValue(QStringLiteral("tab"), m_tabs->currentIndex());
    preferences.endGroup();
}

void CSettingsTreeDialog::hideEvent(QHideEvent* event)
{
    writeSettings();
    QDialog::hideEvent(event);
}

Settings* chooseSettingsToCopy(Settings* reference)
{
    CSettingsTreeDialog dialog(nullptr, false);
    dialog.doShowLayerSelection(true);
    dialog.setImportSettings(reference);
    if (ModalRunner::current().exec(dialog) != QDialog::Accepted)
        return nullptr;
    Settings* chosen = dialog.copyEnabledSettings();
    dialog.copyEnabledLayers(chosen);
    return chosen;
}
