#include "commands/selection/Commander.h"

#include "catalog/engine/DbManager.h"
#include "commands/selection/SelectionCommand.h"
#include "commands/selection/SelectionList.h"
#include "core/base/SanitizerHandOff.h"
#include "core/state/Globals.h"
#include "library/thumbs/PreviewQueueWriter.h"
#include "library/versions/VersionAsset.h"
#include "tasks/store/AssetManager.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QSettings>
#include <QThread>
#include <QCoreApplication>

#include <algorithm>
#include <memory>

namespace {

Commander* s_instance = nullptr;

Commander::Hooks& installedHooks()
{
    static Commander::Hooks hooks;
    return hooks;
}

qint64 monotonicNow()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

} // namespace

Commander* Commander::instance()
{
    if (!s_instance) {
        auto* created = new Commander(nullptr, installedHooks());
        s_instance = created;
        SelectionCommand::installHotVersionHook([](const DbID& id) {
            const Hooks& hooks = s_instance->m_hooks;
            VersionPtr version;
            if (id.isComplete())
                version = hooks.versionOf ? hooks.versionOf(id) : VersionPtr(AssetManager::instance()->getAsset(id, ""));
            s_instance->setHotness(version);
        });
        // The catalog commands report through the hub's message.
        DbManager::installCommandMessage([](const QString& text, double seconds, bool overlay) {
            if (s_instance)
                s_instance->showMessage(text, seconds, overlay);
        });
    }
    return s_instance;
}

void Commander::setSortCombo(int index)
{
    if (m_hooks.setSortCombo)
        m_hooks.setSortCombo(index);
}

void Commander::refreshCatalogFolder(const DbID& folder)
{
    if (m_hooks.refreshCatalogFolder)
        m_hooks.refreshCatalogFolder(folder);
}

void Commander::installHooks(const Hooks& hooks)
{
    installedHooks() = hooks;
    if (s_instance)
        s_instance->m_hooks = hooks;
}

Commander::Commander(QObject* parent, const Hooks& hooks)
    : BUndoStack(parent)
    , m_hooks(hooks)
{
    qRegisterMetaType<VersionPtr>();
    if (m_hooks.makeOverlay) {
        m_largeOverlay.reset(m_hooks.makeOverlay(QFont(QStringLiteral("Verdana"), 18), 6));
        m_smallOverlay.reset(m_hooks.makeOverlay(QFont(QStringLiteral("Verdana"), 10), 1));
    }
    setUndoLimit(255);
    m_hotTimer.setSingleShot(true);
    connect(&m_hotTimer, &QTimer::timeout, this, &Commander::hotTimeout);
}

Commander::~Commander()
{
    // Finishes the queue rows handed over while the catalogs are open.
    m_previewWriter.reset();
    m_largeOverlay.reset();
    m_smallOverlay.reset();
    m_hot.reset();
    clear();
}

PreviewQueueWriter& Commander::previewQueueWriter()
{
    if (!m_previewWriter)
        m_previewWriter = std::make_unique<PreviewQueueWriter>();
    return *m_previewWriter;
}

qint64 Commander::now() const
{
    return m_hooks.now ? m_hooks.now() : monotonicNow();
}

void Commander::invalidateThumb(int changeType)
{
    if (m_hooks.invalidateThumb)
        m_hooks.invalidateThumb(m_hot, changeType);
    else
        m_hot->invalidateThumb(VersionAsset::ThumbChangeType(changeType));
}

void Commander::setHotness(const VersionPtr& version)
{
    m_hotChanged = version != m_hot;
    if (m_hot && m_hotChanged)
        invalidateThumb(VersionAsset::ThumbHotLost);
    m_previousHotChange = m_lastHotChange;
    m_previousSet = m_lastSet;
    m_lastHotChange = now();
    m_lastSet = true;
    m_hot = version;
    emit hotnessChanged(m_hot);
    m_hotTimer.start(100);
}

void Commander::hotTimeout()
{
    const qint64 current = now();
    // An unset time is long past: its term never holds anything back.
    qint64 wait = std::numeric_limits<qint64>::min();
    if (m_lastSet)
        wait = std::max(wait, 100 - (current - m_lastHotChange));
    if (m_previousSet)
        wait = std::max(wait, 2000 - (current - m_previousHotChange));
    wait = std::min<qint64>(wait, 2000);
    if (wait > 0) {
        m_hotTimer.start(int(wait));
        return;
    }
    if (m_hotChanged && m_hot)
        invalidateThumb(VersionAsset::ThumbHotSettled);
    emit hotnessChangedAWhileAgo(m_hot);
}

void Commander::handleSelectionListChange()
{
    if (auto* list = qobject_cast<SelectionList*>(sender()))
        emit hotnessVisibilityChanged(list->hotness().isVisible());
    else
        emit hotnessVisibilityChanged(true);
}

void Commander::showMessage(const QString& text, double seconds, bool large)
{
    // Workers of several subsystems report here; the overlays are widgets.
    if (QThread::currentThread() != thread()) {
        // The text a worker built is read on the GUI thread after Qt's queue
        // hands it over.
        auto message = std::make_shared<const QString>(text);
        sanitizer::handedOver(message.get());
        QMetaObject::invokeMethod(
            this,
            [this, message, seconds, large] {
                sanitizer::takenOver(message.get());
                showMessage(*message, seconds, large);
            },
            Qt::QueuedConnection);
        return;
    }
    StatusOverlay* overlay = large ? m_largeOverlay.get() : m_smallOverlay.get();
    if (overlay)
        overlay->showMessage(text, seconds);
    qDebug().noquote() << QStringLiteral("Show message: \"%1\"").arg(text);
}

void Commander::setupAlphaMessages()
{
    if (!m_largeOverlay || !m_hooks.overlayParent)
        return;
    QWidget* parent = m_hooks.overlayParent();
    const Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint;
    m_largeOverlay->placeOver(parent, flags);
    if (m_smallOverlay)
        m_smallOverlay->placeOver(parent, flags);
}

QSettings* Commander::preferences()
{
    if (m_preferences)
        return m_preferences;
    return globals ? &globals->settings : nullptr;
}

void Commander::setLastDBSelection(const QList<DbID>& ids)
{
    QSettings* settings = preferences();
    if (m_restoring || !settings)
        return;
    settings->remove(QStringLiteral("LastSelection/DBSelection"));
    settings->beginWriteArray(QStringLiteral("LastSelection/DBSelection"), ids.size());
    for (int i = 0; i < ids.size(); ++i) {
        settings->setArrayIndex(i);
        QUuid guid;
        if (m_hooks.guidOf)
            guid = m_hooks.guidOf(ids.at(i).catalog());
        else
            guid = DbManager::instance()->guidOf(ids.at(i).catalog());
        settings->setValue(QStringLiteral("database"), guid.toString());
        settings->setValue(QStringLiteral("id"), ids.at(i).row());
    }
    settings->endArray();
    settings->setValue(QStringLiteral("LastSelection/active"), QStringLiteral("Library"));
}

void Commander::setLastFSSelection(const QString&)
{
    QSettings* settings = preferences();
    if (m_restoring || !settings)
        return;
    settings->setValue(QStringLiteral("LastSelection/active"), QStringLiteral("FileSystem"));
}

void Commander::containerSelectionChanged(QWidget* view, bool)
{
    if (!view)
        return;
    QList<DbID> folders;
    QString lastDir;
    if (m_hooks.catalogTreeSelection && m_hooks.catalogTreeSelection(view, &folders))
        setLastDBSelection(folders);
    else if (m_hooks.folderTreeDir && m_hooks.folderTreeDir(view, &lastDir))
        setLastFSSelection(lastDir);
}

void Commander::restoreLastSelection()
{
    QSettings* settings = preferences();
    if (!settings)
        return;
    m_restoring = true;
    const QString active = settings->value(QStringLiteral("LastSelection/active"), QStringLiteral("Library")).toString();
    if (active == QLatin1String("Library")) {
        const int size = settings->beginReadArray(QStringLiteral("LastSelection/DBSelection"));
        for (int i = 0; i < size; ++i) {
            settings->setArrayIndex(i);
            const QUuid guid(settings->value(QStringLiteral("database")).toString());
            const quint64 row = settings->value(QStringLiteral("id")).toULongLong();
            const quint64 index = m_hooks.indexOf ? m_hooks.indexOf(guid) : DbManager::indexOf(guid);
            if (index != 0 && m_hooks.openToID)
                m_hooks.openToID(DbID(index, row), 1);
        }
        settings->endArray();
        if (m_hooks.setVisibleDir)
            m_hooks.setVisibleDir(QString());
    } else if (active == QLatin1String("FileSystem")) {
        if (m_hooks.setDir)
            m_hooks.setDir(QString());
    }
    m_restoring = false;
}
