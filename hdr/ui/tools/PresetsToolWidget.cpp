#include "ui/tools/PresetsToolWidget.h"

#include "core/state/UserPrompt.h"
#include "python/PythonBaseParams.h"
#include "python/SavePresetDialog.h"
#include "ui/tools/PresetsToolWidgetForm.h"

#include <QCoreApplication>
#include <QDebug>

namespace {

// The names of the presets installed with the program, for translation.
[[maybe_unused]] const char* const kInstalledPresetNames[] = {
    QT_TRANSLATE_NOOP("PresetsToolWidget", "Large blend"),
    QT_TRANSLATE_NOOP("PresetsToolWidget", "Medium blend"),
    QT_TRANSLATE_NOOP("PresetsToolWidget", "Small blend"),
    QT_TRANSLATE_NOOP("PresetsToolWidget", "Free form"),
    QT_TRANSLATE_NOOP("PresetsToolWidget", "Original proportions"),
    QT_TRANSLATE_NOOP("PresetsToolWidget", "Square"),
    QT_TRANSLATE_NOOP("PresetsToolWidget", "Rotate 45 Left with Crop"),
    QT_TRANSLATE_NOOP("PresetsToolWidget", "Rotate 45 Right with Crop"),
    QT_TRANSLATE_NOOP("PresetsToolWidget", "Rotate 45 Right"),
    QT_TRANSLATE_NOOP("PresetsToolWidget", "Rotate 45 Left"),
};

QString shownPresetName(QString const& name)
{
    const QByteArray latin = name.toLatin1();
    return QCoreApplication::translate("PresetsToolWidget", latin.constData());
}

} // namespace

PresetsToolWidget::PresetsToolWidget(PythonBaseParams* param, QWidget* parent)
    : QWidget(parent), m_param(param), m_ui(std::make_unique<Ui_PresetsToolWidget>())
{
    m_ui->setupUi(this);
    connect(m_ui->savetoolButton, &QToolButton::clicked, this, &PresetsToolWidget::onSaveButtonClicked);
    connect(m_ui->resetToolButton, &QToolButton::clicked, this, &PresetsToolWidget::resetDefault);
    connect(m_ui->listWidget, &QListWidget::itemClicked, this, &PresetsToolWidget::onItemClicked);
}

PresetsToolWidget::~PresetsToolWidget() = default;

QListWidget* PresetsToolWidget::getListWidget() const
{
    return m_ui->listWidget;
}

void PresetsToolWidget::onAddAllPresetItems()
{
    loadPresetItems(QString(), m_userPresets);
    loadPresetItems(m_param->getDefaultPath(), m_defaultPresets);
    updateListWidgetItems();
}

void PresetsToolWidget::loadPresetItems(QString const& folder, QVector<Entry>& entries)
{
    entries.clear();
    for (QFileInfo const& file : m_param->FilterFiles(folder)) {
        const QString name = m_param->presetName(file);
        if (name.isEmpty())
            continue;
        entries.append({name, shownPresetName(name), file.absoluteFilePath()});
    }
}

void PresetsToolWidget::updateListWidgetItems()
{
    QListWidget* list = m_ui->listWidget;
    list->clear();
    for (QVector<Entry> const* entries : {&m_defaultPresets, &m_userPresets})
        for (Entry const& entry : *entries) {
            auto* item = new QListWidgetItem(entry.shown, list);
            item->setToolTip(entry.shown + QLatin1Char('\n') + entry.path);
            item->setData(PathRole, entry.path);
            if (!m_current.isEmpty() && entry.shown == m_current)
                list->setCurrentItem(item);
        }
}

void PresetsToolWidget::onItemClicked(QListWidgetItem* item)
{
    if (!item)
        return;
    // The file the item was listed from, whichever folder also holds a
    // preset of the same name.
    const QString path = item->data(PathRole).toString();
    if (m_param->loadParamsFromFile(path)) {
        m_current = item->text();
        emit itemSelectedChanged(m_current);
        emit pythonParamChanged();
        return;
    }
    qWarning().noquote() << "PresetsToolWidget::onItemClicked: cannot load" << path << m_param->lastLoadError();
    UserPrompt::show(UserPrompt::Information, QCoreApplication::translate("QObject", "Zandrel HDR"),
                     tr("\nThere was an error trying to load your preset\n"));
}

void PresetsToolWidget::onSaveButtonClicked()
{
    SavePresetDialog dialog(m_param, nullptr);
    connect(&dialog, &SavePresetDialog::saveFile, this, &PresetsToolWidget::onAddSingleFile);
    dialog.exec();
}

void PresetsToolWidget::onAddSingleFile(QString const& name)
{
    m_userPresets.append({name, shownPresetName(name), m_param->makeAbsolutePath(name)});
    updateListWidgetItems();
    emit fileSaved(name);
}
