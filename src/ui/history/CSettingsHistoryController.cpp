#include "ui/history/CSettingsHistoryController.h"

#include "commands/bulk/CHistoryCommand.h"
#include "commands/selection/Commander.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/SettingsHistoryRecord.h"
#include "library/versions/VersionAsset.h"
#include "tasks/threads/AutoUser.h"
#include "ui/history/CHistoryItem.h"
#include "ui/history/CSettingsHistoryWidget.h"

#include <QCoreApplication>
#include <QDebug>

CSettingsHistoryController::CSettingsHistoryController(CSettingsHistoryWidget* widget) : m_widget(widget)
{
    Commander* hub = Commander::instance();
    // Without a hot version the panel still lists the initial settings.
    hotnessChanged(hub->hotness());
    connect(hub, &Commander::hotnessChanged, this, &CSettingsHistoryController::hotnessChanged);
}

CSettingsHistoryController::~CSettingsHistoryController()
{
    if (m_version) {
        if (m_version->hasSettingsAsset())
            removeAsset(BaseAssetPtr(m_version->settingsAsset().get()));
        removeAsset(BaseAssetPtr(m_version.get()));
    }
    delete m_root;
}

void CSettingsHistoryController::hotnessChanged(AssetPtr<VersionAsset> newhot)
{
    if (m_version) {
        if (m_version->hasSettingsAsset())
            removeAsset(BaseAssetPtr(m_version->settingsAsset().get()));
        removeAsset(BaseAssetPtr(m_version.get()));
        m_version = AssetPtr<VersionAsset>();
    }
    m_version = newhot;
    if (!m_version) {
        buildEntries(nullptr);
        return;
    }
    addAsset(BaseAssetPtr(m_version.get()), 0);
    // This thread waits for both loads anyway, so it makes them itself
    // while an io run slot is free: a worker's wake-up, and this thread's
    // own once the worker is done, cost more than the version's row read.
    AutoUser user;
    AssetPtr<SettingsAsset> settings;
    if (m_version->waitBlockHere(user) == 0) {
        settings = m_version->settingsAsset();
        if (settings) {
            addAsset(BaseAssetPtr(settings.get()), 0);
            if (settings->waitBlockHere(user) != 0)
                settings = AssetPtr<SettingsAsset>();
        }
    }
    if (!settings) {
        qDebug() << "CSettingsHistoryController::hotnessChanged - Error the hot version's settings cannot be had";
        buildEntries(nullptr);
        return;
    }
    settingsChanged(settings, m_version, &settings->settings, false);
}

void CSettingsHistoryController::settingsChanged(const AssetPtr<SettingsAsset>& settingsAsset,
                                                 const AssetPtr<VersionAsset>& version, Settings* settings,
                                                 bool before)
{
    Q_UNUSED(version)
    Q_UNUSED(settings)
    if (before || !settingsAsset)
        return;
    // A change may have made the asset read its rows again.
    AutoUser user;
    if (settingsAsset->waitBlockHere(user) != 0) {
        qDebug() << "CSettingsHistoryController::settingsChanged - Error the settings could not be loaded";
        return;
    }
    buildEntries(settingsAsset.get());
}

void CSettingsHistoryController::buildEntries(SettingsAsset* settingsAsset)
{
    delete m_root;
    m_root = new CHistoryItem(QString(), nullptr);
    if (settingsAsset) {
        SettingsDataLocker data(settingsAsset);
        m_currentRow = settingsAsset->stepIndex + 1;
        m_root->addChild(new CHistoryItem(QString(), m_root));
        for (const SettingsHistoryRecord* step : qAsConst(settingsAsset->steps)) {
            // Every step has a text; a null one would read as the initial entry.
            const QString text = step->text.isNull() ? QStringLiteral("") : QString(step->text);
            m_root->addChild(new CHistoryItem(text, m_root));
        }
    } else {
        m_currentRow = 0;
        m_root->addChild(new CHistoryItem(QString(), m_root));
    }
    if (m_widget)
        m_widget->dataChanged(m_root, m_root);
}

CHistoryItem* CSettingsHistoryController::currentItem() const
{
    if (!m_root || m_currentRow < 0 || m_currentRow >= m_root->children().size())
        return nullptr;
    return m_root->children().at(m_currentRow);
}

void CSettingsHistoryController::revertToHistory(int row)
{
    if (!m_version)
        return;
    Commander::instance()->push(
        new CHistoryCommand(m_version->id(), row, QCoreApplication::translate("QObject", "Revert History")));
}
