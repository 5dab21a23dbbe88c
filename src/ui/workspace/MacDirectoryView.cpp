#include "ui/workspace/MacDirectoryView.h"

#include "core/state/FolderQueue.h"
#include "core/state/Globals.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QStorageInfo>

#include <algorithm>

namespace {

constexpr int kDirPathRole = Qt::UserRole;
constexpr int kDirFilledRole = Qt::UserRole + 1;

QString dirViewCleanFolder(const QString& path)
{
    return path.isEmpty() ? QString() : QDir::cleanPath(QDir::fromNativeSeparators(path));
}

bool dirViewFolderHolds(const QString& folder, const QString& path)
{
    if (folder == path)
        return true;
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.startsWith(prefix);
}

} // namespace

MacDirectoryView::MacDirectoryView(QWidget* parent, const char* name, bool showVolumes)
    : DirectoryView(parent), m_showVolumes(showVolumes)
{
    if (name)
        setObjectName(QString::fromUtf8(name));
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(this, &QTreeWidget::itemExpanded, this, &MacDirectoryView::fillChildren);
    connect(this, &QTreeWidget::itemSelectionChanged, this, &MacDirectoryView::userSelected);
}

void MacDirectoryView::addColumn(const QString& title, int width)
{
    const int column = headerItem() && !headerItem()->text(0).isEmpty() ? columnCount() : 0;
    setColumnCount(column + 1);
    headerItem()->setText(column, title);
    if (width > 0)
        setColumnWidth(column, width);
    else
        header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}

QTreeWidgetItem* MacDirectoryView::addFolderItem(QTreeWidgetItem* parent, const QString& caption, const QString& path)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, caption);
    item->setData(0, kDirPathRole, path);
    item->setToolTip(0, QDir::toNativeSeparators(path));
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return item;
}

void MacDirectoryView::setup()
{
    const QSignalBlocker quiet(this);
    QTreeWidget::clear();
    const QString home = dirViewCleanFolder(QDir::homePath());
    addFolderItem(nullptr, QFileInfo(home).fileName().isEmpty() ? home : QFileInfo(home).fileName(), home);
    if (m_showVolumes) {
        QStringList seen{home};
        for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
            const QString root = dirViewCleanFolder(volume.rootPath());
            if (!volume.isValid() || !volume.isReady() || seen.contains(root))
                continue;
            seen.append(root);
            const QString caption = volume.displayName().isEmpty() ? root : volume.displayName();
            addFolderItem(nullptr, caption, root);
        }
    }
    for (const FolderQueue* bookmark : FolderQueue::bookmarks()) {
        const QString path = dirViewCleanFolder(bookmark->name());
        if (!path.isEmpty() && QFileInfo(path).isDir())
            addFolderItem(nullptr, QFileInfo(path).fileName().isEmpty() ? path : QFileInfo(path).fileName(), path);
    }
}

void MacDirectoryView::fillChildren(QTreeWidgetItem* item)
{
    if (!item || item->data(0, kDirFilledRole).toBool())
        return;
    item->setData(0, kDirFilledRole, true);
    const QString path = pathOf(item);
    QStringList names = QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCollator collator;
    collator.setNumericMode(true);
    std::sort(names.begin(), names.end(), [&collator](const QString& a, const QString& b) {
        return collator.compare(a, b) < 0;
    });
    const QString base = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    for (const QString& name : names)
        addFolderItem(item, name, base + name);
    item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

QString MacDirectoryView::pathOf(const QTreeWidgetItem* item)
{
    return item ? item->data(0, kDirPathRole).toString() : QString();
}

QTreeWidgetItem* MacDirectoryView::itemForPath(const QString& rawPath)
{
    const QString path = dirViewCleanFolder(rawPath);
    if (path.isEmpty())
        return nullptr;
    // The deepest top item holding the folder: a volume inside home or a
    // bookmark inside a volume is the nearer way down.
    QTreeWidgetItem* item = nullptr;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = topLevelItem(i);
        if (dirViewFolderHolds(pathOf(top), path) && (!item || pathOf(top).size() > pathOf(item).size()))
            item = top;
    }
    while (item && pathOf(item) != path) {
        fillChildren(item);
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < item->childCount() && !next; ++i) {
            if (dirViewFolderHolds(pathOf(item->child(i)), path))
                next = item->child(i);
        }
        if (next)
            item->setExpanded(true);
        item = next;
    }
    return item;
}

void MacDirectoryView::clearSelection()
{
    const QSignalBlocker quiet(this);
    QTreeWidget::clearSelection();
    setCurrentItem(nullptr);
}

QString MacDirectoryView::getLastDir() const
{
    return globals ? globals->settings.value(QStringLiteral("/Browser/dir")).toString() : QString();
}

void MacDirectoryView::refresh()
{
    setup();
    const QString last = getLastDir();
    const QString active = globals ? globals->settings.value(QStringLiteral("LastSelection/active")).toString()
                                   : QString();
    if (last.isEmpty())
        return;
    if (active == QLatin1String("FileSystem")) {
        setDir(last);
    } else if (QTreeWidgetItem* item = itemForPath(last)) {
        const QSignalBlocker quiet(this);
        setCurrentItem(item);
        QTreeWidget::clearSelection();
        scrollToItem(item);
    }
}

QString MacDirectoryView::setDir(const QString& path)
{
    QTreeWidgetItem* item = itemForPath(path.isEmpty() ? getLastDir() : path);
    if (!item)
        return QString();
    {
        const QSignalBlocker quiet(this);
        setCurrentItem(item);
        item->setSelected(true);
    }
    scrollToItem(item);
    userSelected();
    return QString();
}

QString MacDirectoryView::currentDir() const
{
    return pathOf(currentItem());
}

void MacDirectoryView::userSelected()
{
    const QList<QTreeWidgetItem*> chosen = selectedItems();
    if (chosen.isEmpty())
        return;
    const QString path = pathOf(chosen.first());
    if (globals)
        globals->settings.setValue(QStringLiteral("/Browser/dir"), path);
    emit folderSelected(path);
}
