#include "ui/presets/CPresetsController.h"

#include "commands/selection/ActOnVersions.h"
#include "commands/bulk/BulkSettingsChangedCmd.h"
#include "commands/clipboard/PresetApply.h"
#include "commands/selection/Commander.h"
#include "commands/undo/LoadedSettings.h"
#include "core/files/FileNameComponent.h"
#include "core/files/FileUtils.h"
#include "core/files/Trash.h"
#include "core/state/Globals.h"
#include "library/base/CPresetsItem.h"
#include "library/base/PresetsHome.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "settings/Settings.h"
#include "ui/presets/CPresetsDataModel.h"
#include "ui/presets/IPresetsWidget.h"
#include "ui/presets/PresetCommands.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSettings>
#include <QVector>

#include <algorithm>

#include <memory>

namespace {

const QString kPresetsGroup = QStringLiteral("Presets");

QSettings* presetPreferences()
{
    return globals ? &globals->settings : nullptr;
}

void writePresetPaths(const QString& array, const QStringList& paths)
{
    QSettings* preferences = presetPreferences();
    if (!preferences)
        return;
    preferences->beginGroup(kPresetsGroup);
    preferences->beginWriteArray(array, paths.size());
    for (int i = 0; i < paths.size(); ++i) {
        preferences->setArrayIndex(i);
        preferences->setValue(QStringLiteral("path"), paths.at(i));
    }
    preferences->endArray();
    preferences->endGroup();
}

QStringList readPresetPaths(const QString& array)
{
    QStringList paths;
    QSettings* preferences = presetPreferences();
    if (!preferences)
        return paths;
    preferences->beginGroup(kPresetsGroup);
    const int size = preferences->beginReadArray(array);
    for (int i = 0; i < size; ++i) {
        preferences->setArrayIndex(i);
        paths.append(preferences->value(QStringLiteral("path")).toString());
    }
    preferences->endArray();
    preferences->endGroup();
    return paths;
}

} // namespace

CPresetsController::CPresetsController(IPresetsWidget* widget) : m_widget(widget), m_presetsFolder(presetsHome().toQString())
{
    if (!QDir().mkpath(m_presetsFolder))
        qDebug().noquote() << "CPresetsController::CPresetsController - Error making the presets folder "
                                  + m_presetsFolder;
    connect(Commander::instance(), &Commander::hotnessChanged, this, &CPresetsController::hotnessChanged);
}

CPresetsController::~CPresetsController()
{
    // A tree never loaded has no expanded states of its own: the stored
    // list stays as it is.
    if (m_root)
        saveExpandedStates();
    delete m_root;
}

BString CPresetsController::presetsHome()
{
    return BString(PresetsHome::folder());
}

CPresetsItem* CPresetsController::getPresetsRoot()
{
    if (!m_root)
        loadPresets();
    return m_root;
}

void CPresetsController::loadPresets()
{
    m_root = new CPresetsItem(QStringLiteral("Presets"), nullptr, nullptr);
    loadPresetsItem(m_root, 0);
    QSettings* preferences = presetPreferences();
    if (preferences && !preferences->childGroups().contains(kPresetsGroup, Qt::CaseSensitive)
        && !m_root->children().isEmpty()) {
        CPresetsItem* first = m_root->children().first();
        first->setExpanded(true);
        for (CPresetsItem* child : first->children())
            child->setShowsInMenu(true);
    }
    importMenuItems();
    loadExpandedStates();
}

bool CPresetsController::loadPresetsItem(CPresetsItem* item, int depth)
{
    if (depth >= 2)
        return false;
    struct Entry
    {
        QString name;
        bool folder;
    };
    QVector<Entry> entries;
    // Hidden entries are not listed. The suffix is matched here rather than
    // by a name filter, which costs a pattern per folder; case-sensitively,
    // as a preset is always read from "<name>.xmp".
    QDirIterator listing(item->path(), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    while (listing.hasNext()) {
        listing.next();
        const QFileInfo info = listing.fileInfo();
        QString name = info.fileName();
        const bool folder = info.isDir();
        if (name.startsWith(QLatin1Char('.')) || (!folder && !name.endsWith(QLatin1String(".xmp"))))
            continue;
        entries.append({std::move(name), folder});
    }
    // Folders first, then by name ignoring case (exact spelling breaks ties,
    // so the order never depends on the listing's).
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.folder != b.folder)
            return a.folder;
        const int order = QString::compare(a.name, b.name, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a.name < b.name;
    });
    for (const Entry& entry : qAsConst(entries)) {
        if (entry.folder) {
            auto* child = new CPresetsItem(entry.name, item, nullptr);
            if (loadPresetsItem(child, depth + 1)) {
                item->addChild(child);
                child->setFolder(true);
            } else {
                delete child;
            }
        } else {
            // The complete base name: "a.b.xmp" is the preset "a.b".
            item->addChild(new CPresetsItem(entry.name.left(entry.name.size() - 4), item, nullptr));
        }
    }
    return true;
}

void CPresetsController::reloadPresets()
{
    if (m_root)
        saveExpandedStates();
    delete m_root;
    m_root = nullptr;
    m_menuItems.clear();
    loadPresets();
    if (m_widget) {
        m_widget->dataItemChanged(nullptr, nullptr);
        m_widget->expandPresets();
    }
}

CPresetsItem* CPresetsController::findItem(CPresetsItem* from, const QString& path)
{
    if (!from)
        return nullptr;
    QStringList parts = path.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    if (parts.first() != from->name())
        return nullptr;
    if (parts.size() == 1)
        return from;
    parts.removeFirst();
    const QString rest = parts.join(QLatin1Char('/'));
    for (CPresetsItem* child : from->children()) {
        if (CPresetsItem* found = findItem(child, rest))
            return found;
    }
    return nullptr;
}

bool CPresetsController::nameAllowed(const QString& name)
{
    // One path component that is not a hidden file: a typed name never
    // reaches another folder or vanishes from the tree. The preset's file
    // is the name and its suffix.
    return !name.startsWith(QLatin1Char('.')) && filename::isPlainComponent(name, QStringLiteral(".xmp"));
}

bool CPresetsController::setItemName(CPresetsItem* item, const QString& name)
{
    if (!item || !item->parent())
        return false;
    if (!nameAllowed(name)) {
        qDebug().noquote() << "CPresetsController::setItemName - Error refused name: " + name;
        return false;
    }
    const QString oldName = item->name();
    QString oldPath = item->path();
    item->setName(name);
    QString newPath = item->path();
    if (!item->isFolder()) {
        oldPath += QStringLiteral(".xmp");
        newPath += QStringLiteral(".xmp");
    }
    if (oldPath == newPath)
        return true;
    if (!tarvel::renameNoReplace(oldPath, newPath)) {
        qDebug().noquote() << "CPresetsController::setItemName - Error renaming " + oldPath + " to " + newPath;
        item->setName(oldName);
        return false;
    }
    return true;
}

void CPresetsController::rebuildMenuItems()
{
    m_menuItems.clear();
    if (m_root)
        addChildrenToMenuItems(m_root);
}

void CPresetsController::setItemShowsInMenu(CPresetsItem* item, bool shows)
{
    if (!item)
        return;
    item->setShowsInMenu(shows);
    rebuildMenuItems();
    exportMenuItems();
    if (m_widget)
        m_widget->menuUpdated();
}

void CPresetsController::addChildrenToMenuItems(CPresetsItem* item)
{
    for (CPresetsItem* child : item->children()) {
        if (child->isFolder())
            addChildrenToMenuItems(child);
        else if (child->showsInMenu())
            m_menuItems.append(child);
    }
}

void CPresetsController::exportMenuItems()
{
    QStringList paths;
    for (const CPresetsItem* item : qAsConst(m_menuItems))
        paths.append(item->relativePath());
    writePresetPaths(QStringLiteral("MenuItems"), paths);
}

void CPresetsController::importMenuItems()
{
    CPresetsItem* root = getPresetsRoot();
    for (const QString& path : readPresetPaths(QStringLiteral("MenuItems"))) {
        if (CPresetsItem* item = findItem(root, path))
            item->setShowsInMenu(true);
    }
    rebuildMenuItems();
    exportMenuItems();
    if (m_widget)
        m_widget->menuUpdated();
}

void CPresetsController::getExpandedPaths(CPresetsItem* item, QStringList& paths)
{
    if (item->isFolder() && item->isExpanded())
        paths.append(item->relativePath());
    for (CPresetsItem* child : item->children())
        getExpandedPaths(child, paths);
}

void CPresetsController::saveExpandedStates()
{
    if (!m_root)
        return;
    QStringList paths;
    getExpandedPaths(m_root, paths);
    writePresetPaths(QStringLiteral("Expanded"), paths);
}

void CPresetsController::loadExpandedStates()
{
    CPresetsItem* root = getPresetsRoot();
    for (const QString& path : readPresetPaths(QStringLiteral("Expanded"))) {
        if (CPresetsItem* item = findItem(root, path))
            item->setExpanded(true);
    }
}

void CPresetsController::postSettingsChange(CPresetsItem* preset)
{
    Settings* settings = preset ? preset->settings() : nullptr;
    if (!settings)
        return;
    const QString text = QCoreApplication::translate("CPresetsController", "Apply Preset: ") + preset->displayName();
    QList<DbID> versions = ActOnVersions::versions();
    if (versions.isEmpty())
        return;
    BulkSettingsChangedCmd* command = presetapply::command(*settings, versions, text);
    if (!command)
        return;
    Commander::instance()->push(command);
    Commander::instance()->showMessage(
        QCoreApplication::translate("CPresetsController", "Applied Preset: ") + preset->displayName(), 1.0, false);
}

void CPresetsController::insertChild(CPresetsItem* parent, CPresetsItem* child)
{
    CPresetsDataModel* model = m_widget ? m_widget->dataModel() : nullptr;
    const int row = parent->children().size();
    if (model)
        model->beginInsert(parent, row, row);
    parent->addChild(child);
    if (model)
        model->endInsert();
    if (m_widget)
        m_widget->dataItemChanged(parent, parent);
}

void CPresetsController::addSettings(Settings* settings, const QString& name)
{
    std::unique_ptr<Settings> owned(settings);
    const AssetPtr<VersionAsset> hot = Commander::instance()->hotness();
    if (!hot)
        return;
    const AssetPtr<SettingsAsset> hotSettings = loadedSettingsOf(hot);
    if (!hotSettings) {
        qDebug() << "CPresetsController::addSettings - Error the hot version's settings cannot be had";
        return;
    }
    if (!nameAllowed(name)) {
        qDebug().noquote() << "CPresetsController::addSettings - Error refused name: " + name;
        return;
    }
    if (!owned) {
        SettingsDataLocker data(hotSettings.get());
        owned = std::make_unique<Settings>(hotSettings->settings);
    }
    CPresetsItem* root = getPresetsRoot();
    CPresetsItem* selected = m_widget ? m_widget->selectedItem() : nullptr;
    CPresetsItem* parent = selected && selected->parent() ? selected->parent() : root;
    auto* item = new CPresetsItem(name, parent, owned.release());
    if (!item->saveSettings()) {
        delete item;
        return;
    }
    insertChild(parent, item);
}

bool CPresetsController::inManageMode() const
{
    return m_widget && m_widget->inManageMode();
}

void CPresetsController::hotnessChanged(const AssetPtr<VersionAsset>& newhot)
{
    Q_UNUSED(newhot)
    if (m_widget)
        m_widget->deselect();
}

void CPresetsController::remove(QList<QModelIndex>& indexes)
{
    if (indexes.isEmpty())
        return;
    QList<CPresetsItem*> items;
    for (const QModelIndex& index : qAsConst(indexes)) {
        auto* item = static_cast<CPresetsItem*>(index.internalPointer());
        if (!item || item == m_root)
            break;
        items.append(item);
    }
    pushRemovePresets(items);
}

void CPresetsController::pushRemovePresets(QList<CPresetsItem*>& items)
{
    if (items.isEmpty())
        return;
    Commander::instance()->push(new CPresetRemoveCmd(this, items));
}

void CPresetsController::addFolder(QList<QModelIndex>& indexes)
{
    Q_UNUSED(indexes)
    pushAddFolder(getPresetsRoot());
}

void CPresetsController::pushAddFolder(CPresetsItem* parent)
{
    // Kept for the run: a later new folder may skip numbers.
    static int counter = 2;
    if (!parent)
        return;
    const QString base = QCoreApplication::translate("CPresetsController", "Untitled Folder");
    const QStringList taken = QDir(parent->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    QString candidate = base;
    while (taken.contains(candidate, Qt::CaseInsensitive))
        candidate = QStringLiteral("%1 %2").arg(base).arg(counter++);
    auto* item = new CPresetsItem(candidate, parent, nullptr);
    if (!item->createFolder()) {
        delete item;
        return;
    }
    insertChild(parent, item);
}

bool CPresetsController::movePresets(CPresetsItem* target, QList<QUrl>& urls, int row)
{
    auto* command = new CPresetsMoveCmd(this, target, urls, row);
    if (!command->isValid()) {
        delete command;
        return false;
    }
    return Commander::instance()->push(command);
}

bool CPresetsController::doMoveToTrash(const QStringList& paths, QStringList& trashed)
{
    const bool moved = tarvel::moveToTrash(paths, trashed);
    if (!moved)
        qDebug() << "CPresetsController::doMoveToTrash - Error not every preset reached the trash";
    reloadPresets();
    return moved;
}

bool CPresetsController::doRestoreFromTrash(const QStringList& paths, const QStringList& trashed)
{
    const bool restored = tarvel::removeFromTrash(paths, trashed);
    if (!restored)
        qDebug() << "CPresetsController::doRestoreFromTrash - Error not every preset came back";
    reloadPresets();
    return restored;
}

bool CPresetsController::doFileMove(const QStringList& from, const QStringList& to)
{
    bool moved = true;
    for (int i = 0; i < to.size() && i < from.size(); ++i) {
        // Never over a file that appeared there since the move was planned.
        if (!tarvel::renameNoReplace(from.at(i), to.at(i))) {
            qDebug().noquote() << "CPresetsController::doFileMove - Error moving " + from.at(i) + " to " + to.at(i);
            moved = false;
        }
    }
    reloadPresets();
    return moved;
}
