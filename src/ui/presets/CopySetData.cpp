#include "ui/presets/CopySetData.h"

#include "commands/clipboard/CSettingsTreeController.h"
#include "commands/selection/Commander.h"
#include "commands/undo/ChildFolderPath.h"
#include "core/base/XMPToolkit.h"
#include "core/base/XQString.h"
#include "core/state/Globals.h"
#include "library/base/LocaleMapper.h"
#include "library/versions/VersionAsset.h"
#include "options/XmpNamespaces.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "settings/SettingsText.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QShortcut>

#include <memory>

namespace {

constexpr const char* kCopySetNs = "tarvelcopyset";
constexpr const char* kCopySetPrefix = "copyset";

// The stored hotkey is portable text, read in every language; a file an
// older writer left in the native text of its language reads as that.
QKeySequence copySetKeysFromText(const QString& text)
{
    const QKeySequence portable = QKeySequence::fromString(text, QKeySequence::PortableText);
    if (!portable.isEmpty() && portable[0] != Qt::Key_unknown)
        return portable;
    return QKeySequence::fromString(text, QKeySequence::NativeText);
}

} // namespace

CopySetData::CopySetData() = default;

CopySetData::~CopySetData()
{
    delete m_settings;
}

void CopySetData::setSettings(Settings* settings)
{
    if (settings == m_settings)
        return;
    delete m_settings;
    m_settings = settings;
}

void CopySetData::copy(CopySetData* target) const
{
    if (!target)
        return;
    target->name = name;
    target->displayName = displayName;
    target->hotkey = hotkey;
    target->modified = modified;
    target->m_copyLayers = m_copyLayers;
    target->setSettings(m_settings ? new Settings(m_settings) : nullptr);
}

void CopySetData::copyLayers(int mode)
{
    if (mode >= CopyLayerChoice::NoLayer && mode <= CopyLayerChoice::HealCloneLayer)
        m_copyLayers = CopyLayers(mode);
}

void CopySetData::shortcut(QShortcut* shortcut)
{
    if (!shortcut)
        return;
    connect(shortcut, &QShortcut::activated, this, &CopySetData::trigger);
    connect(shortcut, &QShortcut::activatedAmbiguously, this, &CopySetData::triggerAmbiguous);
}

void CopySetData::trigger()
{
    Commander* hub = Commander::instance();
    const VersionPtr hot = hub->hotness();
    if (!hot || !m_settings)
        return;
    CSettingsTreeController tree;
    tree.setLayerChoice(true);
    if (tree.version() != hot)
        tree.setVersion(hot);
    if (!tree.settings()) {
        qDebug() << "CopySetData::trigger - Error the hot version's settings cannot be had";
        return;
    }
    tree.enableForSpecificSettings(m_settings);
    const std::unique_ptr<Settings> copied(tree.copyEnabledSettings());
    tree.copyEnabledLayers(m_copyLayers, copied.get());
    const SettingsLayer* base = copied->layerByID(Settings::kBaseLayerId);
    if (copied->layers.size() == 1 && (!base || !base->options || base->options->count() == 0)) {
        qDebug().noquote() << "CopySetData::trigger - Nothing of " + name + " is in the current version's settings";
        return;
    }
    XQString text;
    if (!copied->writeToString(text)) {
        qDebug() << "CopySetData::trigger - Error the settings cannot be written as text";
        return;
    }
    QApplication::clipboard()->setText(text, QClipboard::Clipboard);
    hub->showMessage(tr("Copy Set: %1").arg(displayName), 1.0, false);
}

void CopySetData::triggerAmbiguous()
{
    auto* shortcut = qobject_cast<QShortcut*>(sender());
    if (!shortcut)
        return;
    qDebug().noquote() << QStringLiteral("The shortcut \"%1\" for CopySet \"%2\" is also assigned to something else. "
                                         "\"%2\" cannot be run until this is resolved.")
                              .arg(shortcut->key().toString(QKeySequence::PortableText), name);
}

CopySetDataController::CopySetDataController(const Hooks& hooks, QObject* parent)
    : QObject(parent)
    , m_hooks(hooks)
    , m_localeMapper(std::make_unique<LocaleMapper>(copySetHome().toQString(), QStringLiteral("xmp")))
{
    load();
    registerActions();
}

CopySetDataController::~CopySetDataController()
{
    qDeleteAll(m_copySets);
}

BString CopySetDataController::copySetHome()
{
    return BString(QDir(globals->userHome.toQString()).filePath(QStringLiteral("CopySets")));
}

bool CopySetDataController::copySetPath(const QString& name, QString* path)
{
    // A name is a file of the folder and no other: one component, and not
    // hidden, since the loader skips hidden files.
    if (name.startsWith(QLatin1Char('.')))
        return false;
    QString folder;
    if (!childFolderPath(copySetHome().toQString(), name, &folder))
        return false;
    *path = folder + QStringLiteral(".xmp");
    return true;
}

void CopySetDataController::load()
{
    qDeleteAll(m_copySets);
    m_copySets.clear();
    const QDir folder(copySetHome().toQString());
    const QFileInfoList entries = folder.entryInfoList({QStringLiteral("*.xmp")}, QDir::Files | QDir::NoDotAndDotDot,
                                                       QDir::Name | QDir::IgnoreCase);
    TXMPMeta<XQString>::RegisterNamespace(kCopySetNs, kCopySetPrefix);
    for (const QFileInfo& entry : entries) {
        if (entry.isHidden() || !entry.isFile())
            continue;
        QFile file(entry.filePath());
        if (!file.open(QIODevice::ReadOnly)) {
            qDebug().noquote() << "File does not exist or could not be opened: " + entry.fileName();
            continue;
        }
        const QByteArray bytes = file.readAll();
        if (bytes.isEmpty()) {
            qDebug().noquote() << "Error reading CopySet: " + entry.fileName();
            continue;
        }
        auto settings = std::make_unique<Settings>(false);
        XQString hotkey;
        XQString layers;
        bool imported = false;
        try {
            TXMPMeta<XQString> meta;
            registerXMP(meta);
            OptionSlots carried;
            const QByteArray packet = carried.collapse(bytes);
            OptionSlots::Use use(&carried);
            meta.ParseFromBuffer(packet.constData(), XMP_StringLen(packet.size()));
            XQString prefix;
            if (TXMPMeta<XQString>::GetNamespacePrefix(kXmpNsTqx, &prefix)) {
                meta.GetProperty(kCopySetNs, "Hotkey", &hotkey, nullptr);
                meta.GetProperty(kCopySetNs, "CopyLayers", &layers, nullptr);
                if (meta.DoesPropertyExist(kXmpNsTqx, "settings"))
                    imported = settings->importXMP(meta, prefix + QStringLiteral("settings/"),
                                                   QString::fromLatin1(kXmpNsTqx));
            }
        } catch (const XMP_Error& error) {
            qDebug().noquote() << QStringLiteral("XMP Error: %1, %2").arg(error.GetID()).arg(QString::fromUtf8(error.GetErrMsg()));
            continue;
        } catch (...) {
            qDebug() << "Unknown XMP Error.";
            continue;
        }
        if (!imported) {
            qDebug().noquote() << "CopySetDataController::load - Error no settings in " + entry.fileName();
            continue;
        }
        auto* copySet = new CopySetData;
        copySet->name = entry.completeBaseName();
        copySet->displayName = m_localeMapper->translate(copySet->name);
        copySet->setSettings(settings.release());
        if (!hotkey.isEmpty())
            copySet->hotkey = copySetKeysFromText(hotkey);
        bool ok = false;
        const int mode = layers.toInt(&ok);
        if (!layers.isEmpty() && ok)
            copySet->copyLayers(mode);
        m_copySets.append(copySet);
    }
}

void CopySetDataController::registerActions()
{
    for (CopySetData* copySet : qAsConst(m_copySets)) {
        if (copySet->hotkey.isEmpty())
            copySet->shortcutId = 0;
        else
            setCopySetHotkey(copySet->hotkey, copySet, false);
    }
}

bool CopySetDataController::save(CopySetData* copySet)
{
    if (!copySet)
        return false;
    QString path;
    if (!copySetPath(copySet->name, &path)) {
        qDebug().noquote() << "CopySetDataController::save - Error not a copy set name: " + copySet->name;
        return false;
    }
    XQString text;
    bool saved = false;
    // The folder is made with its first copy set.
    if (!QDir().mkpath(copySetHome().toQString()))
        qDebug().noquote() << "CopySetDataController::save - Error the folder cannot be made: " + copySetHome().toQString();
    if (copySet->settings() && copySet->settings()->writeToString(text)) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            qDebug().noquote() << "Could not open file: " + path;
        } else {
            try {
                TXMPMeta<XQString> meta;
                registerXMP(meta);
                const QByteArray bytes = text.toUtf8();
                meta.ParseFromBuffer(bytes.constData(), XMP_StringLen(bytes.size()));
                TXMPMeta<XQString>::RegisterNamespace(kCopySetNs, kCopySetPrefix);
                meta.SetProperty(kCopySetNs, "Hotkey", XQString(copySet->hotkey.toString(QKeySequence::PortableText)));
                meta.SetProperty(kCopySetNs, "CopyLayers", XQString(QString::number(int(copySet->copyLayers()))));
                XQString packet;
                meta.SerializeToBuffer(&packet, kXMP_OmitPacketWrapper | kXMP_UseCompactFormat);
                const QByteArray out = packet.toUtf8();
                saved = file.write(out) == out.size() && file.commit();
            } catch (const XMP_Error& error) {
                qDebug().noquote() << QStringLiteral("XMP Error: %1, %2").arg(error.GetID()).arg(QString::fromUtf8(error.GetErrMsg()));
            }
        }
    }
    if (!saved)
        qDebug() << "CopySetDataController::save - Error saving";
    return saved;
}

void CopySetDataController::addList(QList<CopySetData*>* list)
{
    const QList<CopySetData*> old = m_copySets;
    for (CopySetData* copySet : old)
        unbind(copySet);
    m_copySets.clear();
    QSet<QString> kept;
    if (list) {
        for (CopySetData* copySet : qAsConst(*list)) {
            if (!copySet)
                continue;
            m_copySets.append(copySet);
            // A copy set that cannot be written keeps its old file, if any.
            if (save(copySet))
                copySet->modified = false;
            kept.insert(copySet->name);
        }
    }
    // Only now that the listed sets are written do the others' files go.
    for (CopySetData* copySet : old) {
        QString path;
        if (!kept.contains(copySet->name) && copySetPath(copySet->name, &path) && QFile::exists(path)
            && !QFile::remove(path))
            qDebug().noquote() << "CopySetDataController::addList - Error removing " + path;
        if (!m_copySets.contains(copySet))
            delete copySet;
    }
    registerActions();
}

CopySetData* CopySetDataController::getData(int index) const
{
    return index >= 0 && index < m_copySets.size() ? m_copySets.at(index) : nullptr;
}

QString CopySetDataController::ownerName(const CopySetData* copySet)
{
    return QStringLiteral("CopySet|") + copySet->displayName;
}

bool CopySetDataController::setCopySetHotkey(const QKeySequence& keys, CopySetData* copySet, bool warn)
{
    QWidget* window = m_hooks.window ? m_hooks.window() : nullptr;
    if (!copySet || !window)
        return false;
    QString owner;
    const bool inUse = !keys.isEmpty() && m_hooks.hotkeyInUse && m_hooks.hotkeyInUse(keys, owner);
    if (!inUse) {
        unbind(copySet);
        copySet->hotkey = keys;
        if (keys.isEmpty()) {
            copySet->shortcutId = -1;
            return true;
        }
        qDebug().noquote() << "Trying to set copyset shortcut " + keys.toString(QKeySequence::PortableText) + " for "
                + copySet->name;
        auto* shortcut = new QShortcut(keys, window);
        copySet->shortcutId = ++m_lastShortcutId;
        m_shortcuts.insert(copySet->shortcutId, shortcut);
        copySet->shortcut(shortcut);
        return true;
    }
    if (warn && m_hooks.inform)
        m_hooks.inform(tr("The shortcut was not set."),
                       tr("The shortcut %1 is being used by %2").arg(keys.toString(QKeySequence::PortableText), owner));
    qDebug().noquote() << "The shortcut " + keys.toString(QKeySequence::PortableText) + " is in use by " + owner;
    copySet->hotkey = QKeySequence();
    copySet->shortcutId = 0;
    return false;
}

void CopySetDataController::unbind(CopySetData* copySet)
{
    if (copySet->shortcutId != -1) {
        if (QShortcut* old = m_shortcuts.take(copySet->shortcutId)) {
            disconnect(old, nullptr, copySet, nullptr);
            delete old;
        }
    }
    copySet->shortcutId = -1;
}

const QList<CopySetData*>& CopySetDataController::asked() const
{
    static const QList<CopySetData*> none;
    if (editMode)
        return editList ? *editList : none;
    return m_copySets;
}

bool CopySetDataController::hotkeyInUse(const QKeySequence& keys, QString& owner) const
{
    owner.clear();
    if (keys.isEmpty())
        return false;
    if (editMode) {
        for (const CopySetData* copySet : asked()) {
            if (copySet->hotkey == keys) {
                owner = ownerName(copySet);
                return true;
            }
        }
        return false;
    }
    for (const QShortcut* shortcut : m_shortcuts) {
        if (shortcut->key() == keys) {
            owner = copySetNameForHotkey(keys);
            return true;
        }
    }
    return false;
}

QString CopySetDataController::copySetNameForHotkey(const QKeySequence& keys) const
{
    if (keys.isEmpty())
        return QString();
    for (const CopySetData* copySet : asked()) {
        if (copySet->hotkey == keys)
            return ownerName(copySet);
    }
    return QString();
}

void CopySetDataController::setHotkeyForCopySet(const QString& displayName, const QKeySequence& keys)
{
    for (CopySetData* copySet : asked()) {
        if (copySet->displayName != displayName)
            continue;
        if (editMode)
            copySet->hotkey = keys;
        else
            setCopySetHotkey(keys, copySet, false);
        return;
    }
}

void CopySetDataController::setItemHotkey(CopySetData* copySet, const QKeySequence& keys)
{
    if (copySet && keys != copySet->hotkey) {
        copySet->hotkey = keys;
        copySet->modified = true;
    }
}

QKeySequence CopySetDataController::hotkeyOf(const QString& displayName) const
{
    for (const CopySetData* copySet : asked()) {
        if (copySet->displayName == displayName)
            return copySet->hotkey;
    }
    return QKeySequence();
}
